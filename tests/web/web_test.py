#!/usr/bin/env python3
"""End-to-end tests of the web page in headless Chromium: the title frame's pixels against the PC
font, a Classic game steered into the wall with a name entered, the tables after a reload, a save
that fails, a Levels game, a trail of 60 on to level 2, the break, the error screen of a missing score file, and the closing
screen with the page's line after it.

Usage: web_test.py URL [unittest names...]   (tests/web/run.sh builds the page and serves it)
"""
import pathlib
import re
import shutil
import sys
import tempfile
import time
import unittest

from browser import Browser
from canvas_screen import ScreenReader

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from steering import FIELD_COLUMNS, FIELD_ROWS, TRAIL, Steering, at  # noqa: E402

URL = None

TITLE_ROWS = {
    3: "            Zigzo  v 4.03",
    9: "Move the zigzo around using Z X ' / and",
    14: "Classic (press C) - try to make the long",
    21: "Press either C or L to play, Q to quit",
}
class WebPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.profile = tempfile.mkdtemp(prefix="zigzo-web-test-")
        cls.browser = Browser(cls.profile)
        cls.page = cls.browser.page()
        cls.reader = ScreenReader()
        cls.origin = re.match(r"https?://[^/]+", URL).group(0)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        # Every test starts as a first visit: nothing in the site's storage.
        self.page.navigate("about:blank")
        self.page.send("Storage.clearDataForOrigin", {"origin": self.origin, "storageTypes": "all"})
        self.open_page()

    # ---- the page ----

    def open_page(self, reload=False):
        if reload:
            self.page.reload()
        else:
            self.page.navigate(URL)
        self.wait_until("document.readyState === 'complete' && window.Module && Module.zigzo && Module.zigzo.running")
        return self.wait_for("Press either C or L")

    def wait_until(self, expression, timeout=15.0):
        deadline = time.monotonic() + timeout
        while not self.page.evaluate(f"!!({expression})"):
            if time.monotonic() > deadline:
                self.fail(f"the page never had {expression}")
            time.sleep(0.02)

    def rows(self):
        return self.reader.rows(self.page)

    def wait_for(self, *texts, timeout=15.0):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            shown = "\n".join(rows)
            if any(text in shown for text in texts):
                return rows
            if time.monotonic() > deadline:
                self.fail(f"none of {texts!r} showed; the canvas shows:\n{shown}")
            time.sleep(0.03)

    def score(self, rows):
        found = re.search(r"SCORE =\s+(\d+)", rows[2])
        return int(found.group(1)) if found else None

    # ---- playing ----

    def steer(self, target, timeout=40.0):
        """Steers a game that has just started by what the canvas shows until the score reaches
        `target`; True then, False when it crashed first."""
        rows = self.wait_for(TRAIL)
        heads = [(r, c) for r in FIELD_ROWS for c in FIELD_COLUMNS if at(rows, r, c) == TRAIL]
        self.assertEqual(len(heads), 1, "the head alone on the field")
        steering = Steering(heads[0])
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            rows = self.rows()
            if "PRESS SPACE" in rows[4]:
                return False
            if (self.score(rows) or 0) >= target or "CONGRATULATIONS!" in rows[9]:
                return True
            key = steering.next_key(rows)
            if key:
                self.page.type(key)
        self.fail("the steered game took too long")

    def to_the_tables(self, name):
        """After the space that ends the crash sequence: enters `name` where the result earns a
        place, and returns the tables screen."""
        rows = self.wait_for("Please enter your name:", "High Scores - Levels")
        if "Please enter your name:" in "\n".join(rows):
            self.page.type(name)
            self.page.press("Enter")
        return self.wait_for("High Scores - Classic")

    def play_to_name_prompt(self, score=21, attempts=4):
        for _ in range(attempts):
            self.wait_for("Press either C or L")
            self.page.type("C")
            self.wait_for("THE ZIGZO GAME")
            if self.steer(score):
                self.page.type("a" * 45)  # keys that do not steer step at once: into whatever is ahead
                self.wait_for("PRESS SPACE")
                self.page.type(" ")
                return self.wait_for("Please enter your name:")
            self.page.type(" ")
            self.to_the_tables("EARLY")
            self.page.type(" ")
        self.fail(f"no game of {attempts} reached a score of {score}")

    # ---- the tests ----

    def test_the_title_frame_pixel_for_pixel(self):
        cells = self.reader.cells(self.page)
        rows = self.reader.rows(self.page, cells)
        for row, text in TITLE_ROWS.items():
            self.assertEqual(rows[row - 1].rstrip(), text, f"row {row}")
        self.assertEqual(rows[0], "\u2591" * 40, "the banner's shade row")
        unreadable = [(i // 40 + 1, i % 40 + 1) for i, (code, fore, back) in enumerate(cells)
                      if code is None or fore is None or back != 0]
        self.assertEqual(unreadable, [], "cells that are not a glyph of the font in palette colours")
        self.assertEqual(cells[2 * 40 + 12][1], 9, "the title word in light blue")
        self.assertGreater(self.page.evaluate("Module.zigzo.stats.firstFrameMs"), 0)

    def test_a_classic_game_its_name_and_the_tables_after_a_reload(self):
        self.play_to_name_prompt()
        looks = set()
        for _ in range(12):  # the cursor blinks about four times a second while nothing else moves
            looks.add("\n".join(self.rows()))
            time.sleep(0.05)
        self.assertEqual(len(looks), 2, "the prompt's cursor, shown and hidden")
        self.page.type("Web Player")
        self.page.press("Backspace")  # the line editor's keys arrive as the keys they are
        self.page.type("r")
        self.page.press("Enter")
        rows = self.wait_for("High Scores - Classic")
        year = time.strftime("%Y")
        self.assertIn(f" 1  Web Player ({year})", "\n".join(rows))
        self.wait_until("Module.zigzo.stats.syncs > 0 && !Module.zigzo.syncing")

        self.open_page(reload=True)
        self.page.type("C")
        self.wait_for("THE ZIGZO GAME")
        self.page.type("Z")  # left until it hits a blob or the wall
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        rows = self.to_the_tables("AGAIN")
        self.assertIn(f"Web Player ({year})", "\n".join(rows), "the entry outlived the reload")

    def test_a_failed_save_leaves_the_old_tables(self):
        old = self.page.evaluate("Array.from(FS.readFile('/scores/ZIGZO4.HST'))")
        self.page.evaluate("FS.chmod('/scores/ZIGZO4.HST', 0o444)")  # a file made read-only keeps its scores
        self.play_to_name_prompt()
        self.page.type("LOST")
        self.page.press("Enter")
        shown = "\n".join(self.wait_for("Press SPACE to play, Q to quit"))
        self.assertIn(" ERR  75  --- ERL  5000", shown)
        self.assertEqual(self.page.evaluate("Array.from(FS.readFile('/scores/ZIGZO4.HST'))"), old)
        self.assertEqual(self.page.evaluate("FS.readdir('/scores').sort()"), [".", "..", "ZIGZO4.HST"])

    def test_without_the_browsers_storage_the_scores_live_in_memory(self):
        hidden = self.page.send("Page.addScriptToEvaluateOnNewDocument",
                                {"source": "Object.defineProperty(window, 'indexedDB', {value: undefined});"})
        try:
            self.open_page()
        finally:
            self.page.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": hidden["identifier"]})
        self.assertIn("the scores last until the page is closed",
                      self.page.evaluate("document.getElementById('note').textContent"))
        self.play_to_name_prompt()
        self.page.type("MEMORY")
        self.page.press("Enter")
        rows = self.wait_for("High Scores - Classic", "*** ERROR ***")
        self.assertIn(f" 1  MEMORY ({time.strftime('%Y')})", "\n".join(rows), "the save works in memory")

    def test_a_levels_game_and_the_break(self):
        self.page.type("L")
        rows = self.wait_for("THE ZIGZO GAME")
        self.assertIn("LEVEL =  1", rows[2])
        self.page.type("Z")
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        self.to_the_tables("LEVELS")
        self.page.type(" ")
        self.wait_for("Press either C or L")
        self.page.key("Cancel", "Pause", virtual=3, modifiers=2)  # Ctrl+Break
        self.page.type("x")  # the break ends the program at the next key taken
        self.wait_until("!document.getElementById('ended').hidden")
        self.assertEqual(self.page.evaluate("document.getElementById('ended-text').textContent"), "Zigzo has ended.")

    def test_a_trail_of_60_moves_on_to_level_2(self):
        for _ in range(6):
            self.wait_for("Press either C or L")
            self.page.type("L")
            self.wait_for("THE ZIGZO GAME")
            if self.steer(60, timeout=60.0):
                break
            self.page.type(" ")  # a crash before 60: through the tables to the menu, and again
            self.to_the_tables("EARLY")
            self.page.type(" ")
        else:
            self.fail("no Levels game of 6 made a trail of 60")
        rows = self.wait_for("Press SPACE")
        self.assertEqual(rows[9].rstrip(), "CONGRATULATIONS!")
        self.assertEqual(rows[11].rstrip(), "YOU ARE NOW ON LEVEL  2")
        self.page.type(" ")
        rows = self.wait_for("LEVEL =  2")
        self.assertIn(self.score(rows), (None, 0), "a level starts from nothing")
        self.page.type("Z")  # left until it hits a blob, a piece or the wall
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        rows = self.to_the_tables("LEVEL TWO")  # 60 and more beats every Levels entry made here
        self.assertIn("LEVEL TWO", "\n".join(rows))
        self.page.type(" ")
        self.wait_for("Press either C or L")

    def test_the_error_screen_of_a_missing_score_file(self):
        self.page.evaluate("FS.unlink('/scores/ZIGZO4.HST')")
        self.page.type("C")
        self.wait_for("THE ZIGZO GAME")
        self.page.type("Z")
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        shown = "\n".join(self.wait_for("Press SPACE to play, Q to quit"))
        self.assertIn(" *** ERROR ***", shown)
        self.assertIn(" ERR  53  --- ERL  5100", shown)
        self.assertIn(" Be sure to copy all files from the ZIP", shown)
        self.page.type("q")  # lower case does nothing
        self.page.type(" ")
        self.wait_for("Press either C or L")

    def test_q_shows_the_closing_screen_then_the_page_offers_a_new_start(self):
        self.page.type("Q")
        self.wait_for("Thanks for playing Zigzo.")
        self.page.type("bye")
        self.page.press("Enter")
        self.wait_until("!document.getElementById('ended').hidden")
        self.assertEqual(self.page.evaluate("document.getElementById('ended-text').textContent"), "Zigzo has ended.")
        self.assertEqual(set(self.rows()), {" " * 40}, "the canvas is given back blank")
        self.page.evaluate("document.getElementById('restart').click()")
        self.wait_for("Press either C or L")

    def test_a_fault_of_the_program_ends_it_with_a_line_on_the_page(self):
        self.page.evaluate("Module.zigzo.put = () => { throw new Error('the canvas is gone'); }, 0")
        self.page.type("C")  # the next frame fails
        self.wait_until("!document.getElementById('ended').hidden")
        self.assertIn("Zigzo has stopped:", self.page.evaluate("document.getElementById('ended-text').textContent"))
        self.assertIn("the canvas is gone", self.page.evaluate("document.getElementById('ended-text').textContent"))
        self.assertFalse(self.page.evaluate("Module.zigzo.running"), "keys go back to the page")

    def test_the_page_keeps_its_own_keys(self):
        taken = """new Promise(resolve => {
          const event = new KeyboardEvent("keydown", {key: KEY, code: CODE, ctrlKey: CTRL, bubbles: true, cancelable: true});
          document.getElementById("screen").dispatchEvent(event);
          resolve(event.defaultPrevented);
        })"""
        for key, code, ctrl, expected in [("Z", "KeyZ", False, True), ("Enter", "Enter", False, True),
                                          ("ArrowUp", "ArrowUp", False, True), ("Tab", "Tab", False, False),
                                          ("F5", "F5", False, False), ("r", "KeyR", True, False),
                                          ("F12", "F12", False, False), ("\u20ac", "KeyE", False, False)]:
            expression = taken.replace("KEY", repr(key)).replace("CODE", repr(code)).replace("CTRL", str(ctrl).lower())
            self.assertEqual(self.page.evaluate(expression), expected, f"{key} with Ctrl {ctrl}")


if __name__ == "__main__":
    URL = sys.argv[1]
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
