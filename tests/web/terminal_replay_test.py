#!/usr/bin/env python3
"""A recording made by the terminal game plays in the page: a session recorded with the real zigzo
binary in tmux (24-bit colour, so the terminal shows the PC's own palette), turned into a #replay=
link as the page's Share button makes one, opened in headless Chromium, shows the terminal's crash
screen and tables and ends on its last screen, every cell's glyph and colours read back from the
canvas.

Usage: terminal_replay_test.py URL TERMINAL_BINARY [unittest names...]
(tests/web/page_case.sh serves the page for each test; tests/web/run.sh builds it and the terminal
game). Skips where tmux is missing or the terminal game is not there.
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import json

import web_test
from web_test import PageTest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from tmux_game import TmuxGame  # noqa: E402

TERMINAL = None
SCORE_FILE = pathlib.Path(__file__).resolve().parents[2] / "data" / "ZIGZO4.HST"
PALETTE = {0x000000: 0, 0x0000AA: 1, 0x00AA00: 2, 0x00AAAA: 3, 0xAA0000: 4, 0xAA00AA: 5, 0xAA5500: 6,
           0xAAAAAA: 7, 0x555555: 8, 0x5555FF: 9, 0x55FF55: 10, 0x55FFFF: 11, 0xFF5555: 12, 0xFF55FF: 13,
           0xFFFF55: 14, 0xFFFFFF: 15}
BLANKS = (" ", "\u00a0", "\u0000")


# The link the page's Share button makes of a recording (page.js), run in a page of the site: its
# address, #replay= and the file's text without its last line break, through encodeURIComponent.
SHARE_LINK = """location.href.split("#")[0] + "#replay=" + encodeURIComponent(TEXT.replace(/\\n+$/, ""))"""


def terminal_cells(rows):
    """The game's 25 x 40 cells from tmux's capture-pane -e of an 80-column pane (each cell two
    columns): (glyph, foreground, background) with colours as palette numbers, None for the
    terminal's default colour; a blank's foreground is None, as nothing of it shows."""
    cells, fore, back = [], None, None
    for row in rows[:25]:
        columns, at = [], 0
        while at < len(row):
            escape = re.match(r"\x1b\[([0-9;]*)m", row[at:])
            if escape:
                numbers = [int(n) if n else 0 for n in escape.group(1).split(";")]
                i = 0
                while i < len(numbers):
                    n = numbers[i]
                    if n in (38, 48) and i + 4 < len(numbers) and numbers[i + 1] == 2:
                        rgb = numbers[i + 2] << 16 | numbers[i + 3] << 8 | numbers[i + 4]
                        colour = PALETTE.get(rgb, f"#{rgb:06x}")
                        fore, back = (colour, back) if n == 38 else (fore, colour)
                        i += 5
                        continue
                    if n == 0:
                        fore = back = None
                    elif n == 39:
                        fore = None
                    elif n == 49:
                        back = None
                    i += 1
                at += escape.end()
                continue
            columns.append((row[at], fore, back))
            at += 1
        # tmux leaves off the blanks that end a row, whatever their colours: the game's screen is
        # black there (it never sets another background).
        columns += [(" ", None, 0)] * (80 - len(columns))
        cells += [(c, None if c in BLANKS else f, b) for c, f, b in columns[0:80:2]]
    return cells


def page_cells(reader, raw):
    """The page's cells in the same form: the glyph as the terminal shows it, blanks as a space."""
    return [(" " if code in (0, 32, 255) else reader.glyphs[code] if code is not None else "\ufffd",
             None if code in (0, 32, 255) else fore, back) for code, fore, back in raw]


def without_row_12(cells):
    """The crash screen but for row 12, where its text flashes."""
    return cells[:440] + [("row 12", 0, 0)] * 40 + cells[480:]


def differences(a, b):
    return [(n // 40 + 1, n % 40 + 1, x, y) for n, (x, y) in enumerate(zip(a, b)) if x != y]


class TerminalRecordingInThePage(PageTest):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("tmux"):
            raise unittest.SkipTest("tmux is not installed")
        if not (TERMINAL and pathlib.Path(TERMINAL).is_file()):
            raise unittest.SkipTest(f"the terminal game {TERMINAL} is not there (it did not build)")
        super().setUpClass()

    def record_in_the_terminal(self, file):
        """A Classic game with a high score and its name, the tables, Q and the closing screen, a
        second on each screen to see again; those screens as the terminal showed them, with their
        colours (the crash screen without row 12, where its text flashes)."""
        game = TmuxGame(TERMINAL, "page-replay", score_file=SCORE_FILE, args=("--record", file),
                        env={"COLORTERM": "truecolor"})
        self.addCleanup(game.close)
        screens = {}

        def settled():
            time.sleep(0.5)  # everything drawn
            cells = terminal_cells(game.screen_with_attributes())
            time.sleep(0.5)
            return cells
        game.play_until(21)  # above the default tables' 20
        game.crash()
        game.wait_for("PRESS SPACE", view=game.cells)
        screens["crash"] = without_row_12(settled())
        game.send(" ")
        game.wait_for("Please enter your name:", view=game.cells)
        game.send("PAGE")
        game.press("Enter")
        game.wait_for("High Scores - Levels", view=game.cells)
        screens["tables"] = settled()
        game.send(" ")
        game.wait_for("Press either C or L", view=game.cells)
        game.send("Q")
        game.wait_for("Press enter to finish", view=game.cells)
        screens["closing"] = settled()
        game.press("Enter")
        self.assertEqual(game.wait_for_exit(), 0)
        self.assertEqual(game.dir.joinpath("stderr.txt").read_text(), "")
        return screens

    def ended_line(self, timeout):
        self.wait_until("!document.getElementById('ended').hidden", timeout=timeout)
        return self.page.evaluate("document.getElementById('ended-text').textContent")

    def test_a_terminal_recording_ends_in_the_page_on_the_terminals_last_screen(self):
        folder = tempfile.mkdtemp(prefix="zigzo-web-terminal-replay-")
        self.addCleanup(shutil.rmtree, folder, True)
        file = pathlib.Path(folder) / "game.zigzo"
        screens = self.record_in_the_terminal(str(file))
        for name, cells in screens.items():
            self.assertEqual([c for c in cells if c[0] not in BLANKS and None in c[1:]], [],
                             f"every cell the game drew on the {name} screen has both its colours")
        self.assertIn("PAGE", "".join(c for c, _, _ in screens["tables"]))
        text = file.read_text()
        header = text.split("\n")[0].split(" ")
        self.assertEqual(header[:3], ["zigzo-replay", "5", "4.03"])
        checked = subprocess.run([TERMINAL, "--replay", str(file), "--check"], capture_output=True, text=True,
                                 timeout=60)
        score = re.search(r"Classic, final score (\d+);", checked.stdout).group(1)

        link = self.page.evaluate(SHARE_LINK.replace("TEXT", json.dumps(text)))
        self.assertTrue(link.startswith(web_test.URL + "#replay=zigzo-replay%205%20"), link)
        self.assertEqual(link.split("%0A", 1)[1].split(".%0A")[0], text.split("\n")[1].rstrip("."),
                         "the base64url chunks as they stand")
        self.page.navigate("about:blank")
        self.wait_until("location.href === 'about:blank'")
        self.page.navigate(link)
        # The page, not the blank one still there an instant after the navigation was asked for.
        self.wait_until("location.protocol.startsWith('http') && document.readyState === 'complete'")
        for name, wanted in (("crash", "PRESS SPACE"), ("tables", "High Scores - Levels")):
            self.wait_for(wanted, timeout=90.0)
            time.sleep(0.3)
            shown = page_cells(self.reader, self.reader.cells(self.page))
            if name == "crash":
                shown = without_row_12(shown)
            self.assertEqual(differences(shown, screens[name]), [],
                             f"cells of the {name} screen (row, column, page, terminal) that differ")
        line = self.ended_line(timeout=60.0)
        self.assertEqual(line, f"The replay has ended: Classic, final score {score}.")
        shown = page_cells(self.reader, self.reader.cells(self.page))
        self.assertEqual(differences(shown, screens["closing"]), [],
                         "cells of the last screen (row, column, page, terminal) that differ")

    def test_a_terminal_session_whose_save_failed_replays_in_the_page_to_its_error_screen(self):
        # The save met a read-only file in the terminal: the page's replay, whose tables are in
        # memory and never fail, shows the same error screen and plays on to the recording's end.
        folder = tempfile.mkdtemp(prefix="zigzo-web-failed-save-")
        self.addCleanup(shutil.rmtree, folder, True)
        file = pathlib.Path(folder) / "game.zigzo"
        game = TmuxGame(TERMINAL, "page-failed-save", score_file=SCORE_FILE, data="data",
                        args=("--record", str(file)))
        self.addCleanup(game.close)
        game.score_path.chmod(0o444)
        game.play_to_name_prompt()
        game.send("PAGE")
        game.press("Enter")
        shown = game.wait_for("Press SPACE to play, Q to quit", view=game.cells)
        self.assertIn(" ERR  75  --- ERL  5000", shown)
        time.sleep(2)  # long enough for the replay's error screen to be seen
        game.send(" ")
        game.wait_for("Press either C or L", view=game.cells)
        game.send("Q")
        game.wait_for("Press enter to finish", view=game.cells)
        game.press("Enter")
        self.assertEqual(game.wait_for_exit(), 0)

        link = self.page.evaluate(SHARE_LINK.replace("TEXT", json.dumps(file.read_text())))
        self.page.navigate("about:blank")
        self.wait_until("location.href === 'about:blank'")
        self.page.navigate(link)
        # The page, not the blank one still there an instant after the navigation was asked for.
        self.wait_until("location.protocol.startsWith('http') && document.readyState === 'complete'")
        shown = "\n".join(self.wait_for("Press SPACE to play, Q to quit", timeout=90.0))
        self.assertIn(" ERR  75  --- ERL  5000", shown)
        self.assertRegex(self.ended_line(timeout=60.0), r"^The replay has ended: Classic, final score \d+\.$")

    def test_a_link_that_names_a_game_starts_at_it(self):
        # The session's one game, then its title where Q ended it: &game=2 starts there, the game
        # played unseen, and ends as the whole link does.
        folder = tempfile.mkdtemp(prefix="zigzo-web-terminal-replay-")
        self.addCleanup(shutil.rmtree, folder, True)
        file = pathlib.Path(folder) / "game.zigzo"
        screens = self.record_in_the_terminal(str(file))
        text = file.read_text()
        checked = subprocess.run([TERMINAL, "--replay", str(file), "--check"], capture_output=True, text=True,
                                 timeout=60)
        score = re.search(r"Classic, final score (\d+);", checked.stdout).group(1)
        link = self.page.evaluate(SHARE_LINK.replace("TEXT", json.dumps(text))) + "&game=2"
        self.page.navigate("about:blank")
        self.page.navigate(link)
        seen = set()
        while self.page.evaluate("document.getElementById('ended').hidden"):
            shown = "".join(c for c, _, _ in page_cells(self.reader, self.reader.cells(self.page)))
            seen.update(t for t in ("PRESS SPACE", "High Scores - Levels", "Press enter to finish") if t in shown)
            time.sleep(0.05)
        self.assertEqual(self.ended_line(timeout=5.0), f"The replay has ended: Classic, final score {score}.")
        shown = page_cells(self.reader, self.reader.cells(self.page))
        self.assertEqual(differences(shown, screens["closing"]), [],
                         "cells of the last screen (row, column, page, terminal) that differ")
        self.assertNotIn("PRESS SPACE", seen, "the game before the one the link names showed")
        self.assertNotIn("High Scores - Levels", seen, "the game before the one the link names showed")

    def test_a_game_shared_from_the_page_checks_in_the_terminal(self):
        # A Classic game to the tables in the page, then its Share link saved in a file as a player
        # would paste it: the terminal game replays it to its end with the same mode and score.
        self.play_to_name_prompt()
        self.page.type("LINK")
        self.page.press("Enter")
        self.wait_for("High Scores - Classic")
        self.page.type(" ")
        self.wait_for("Press either C or L")
        self.wait_until("!document.getElementById('share').hidden")
        self.browser.send("Browser.grantPermissions", {"origin": self.origin,
                                                       "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        self.page.evaluate("document.getElementById('share-button').click()")
        self.wait_until("document.getElementById('share-note').textContent !== ''")
        if self.page.evaluate("document.getElementById('share-link').hidden"):
            link = self.page.evaluate("navigator.clipboard.readText()")
        else:  # the browser kept the clipboard to itself: the link in its field
            link = self.page.evaluate("document.getElementById('share-link').value")
        header = urllib.parse.unquote(link.split("#replay=", 1)[1]).split("\n")[0].split(" ")
        self.assertEqual(header[:3], ["zigzo-replay", "5", "4.03"])

        folder = tempfile.mkdtemp(prefix="zigzo-web-shared-link-")
        self.addCleanup(shutil.rmtree, folder, True)
        file = pathlib.Path(folder) / "link.txt"
        file.write_text(link + "\n")
        done = subprocess.run([TERMINAL, "--replay", str(file), "--check"], capture_output=True, text=True,
                              timeout=60, cwd=folder)
        self.assertEqual((done.returncode, done.stderr), (0, ""), done.stdout + done.stderr)
        self.assertRegex(done.stdout.strip(),
                         "^" + re.escape(str(file)) + r": Classic, final score \d+; the recording ran to its end$")


    def test_the_page_and_the_terminal_export_the_same_store_byte_for_byte(self):
        # The page's tables and its game, exported by the page; the same score file and recording in
        # a data folder of the terminal's, exported by zigzo: the same bytes.
        self.save_entry("PAGE")
        self.page.type(" ")
        self.wait_for("Press either C or L")
        name, from_page = self.export_download()
        parts = web_test.tables_export_parts(from_page)
        self.assertEqual(len(parts), 2, parts)
        folder = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-web-tables-"))
        self.addCleanup(shutil.rmtree, folder, True)
        (folder / "replays").mkdir()
        (folder / "ZIGZO4.HST").write_bytes(parts[0][1])
        (folder / "replays" / parts[1][0]).write_bytes(parts[1][1])
        done = subprocess.run([TERMINAL, "--export", "-", "--replays", "replays"], capture_output=True, timeout=60,
                              cwd=folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, from_page)

        # The other way: a terminal's tables with a name in the PC's characters (0x9A, U with
        # diaeresis) exported by zigzo, imported by a first visit of the page and by zigzo into the
        # shipped tables: the same score file.
        terminal = folder / "terminal"
        terminal.mkdir()
        shipped = SCORE_FILE.read_bytes()
        (terminal / "ZIGZO4.HST").write_bytes(shipped.replace(b"Mr. Grey (2003)\r\n 20 ", b"\x9anal (2026)\r\n 640 ", 1))
        done = subprocess.run([TERMINAL, "--export", str(folder / "terminal.txt")], capture_output=True, timeout=60,
                              cwd=terminal)
        self.assertEqual(done.returncode, 0, done.stderr)
        fresh = folder / "fresh"
        fresh.mkdir()
        (fresh / "ZIGZO4.HST").write_bytes(shipped)
        done = subprocess.run([TERMINAL, "--import", str(folder / "terminal.txt")], capture_output=True, timeout=60,
                              cwd=fresh)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.page.navigate("about:blank")
        self.page.send("Storage.clearDataForOrigin", {"origin": self.origin, "storageTypes": "all"})
        self.open_page()
        line = self.import_through_the_button(folder / "terminal.txt")
        self.assertTrue(line.startswith("1 entry from terminal.txt came into the tables"), line)
        self.assertEqual(self.stored_scores().encode("latin-1"), (fresh / "ZIGZO4.HST").read_bytes())


if __name__ == "__main__":
    web_test.URL, TERMINAL = sys.argv[1], str(pathlib.Path(sys.argv[2]).resolve())
    # 77 when every test asked for was skipped, as CTest counts it (tests/web/CMakeLists.txt).
    result = unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2, exit=False).result
    everything_skipped = bool(result.skipped) and len(result.skipped) >= result.testsRun  # a class skipped runs none
    sys.exit(0 if result.wasSuccessful() and not everything_skipped else 77 if everything_skipped else 1)
