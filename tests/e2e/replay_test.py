#!/usr/bin/env python3
"""A game recorded in tmux with --record, played back in tmux with --replay: the same screens; and
--check on the recording and on damaged copies of it.

Usage: replay_test.py BINARY SCORE_FILE [unittest names...]
"""
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from recording_text import with_other_claim
from tmux_game import MARKER, GameTest, TmuxGame

BINARY = SCORE_FILE = None


class Frames:
    """Every screen a pane shows, as often as tmux can be asked: the game's 40-column cells of each
    capture that differs from the one before, until stop()."""

    def __init__(self, game):
        self.game, self.frames, self.captures = game, [], 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done.is_set():
            try:
                cells = tuple(self.game.cells())
            except AssertionError:  # the pane has gone
                return
            self.captures += 1
            if not self.frames or self.frames[-1] != cells:
                self.frames.append(cells)

    def stop(self):
        self.done.set()
        self.thread.join()
        # The game's own screens: not the shell's before and after it.
        return [f for f in self.frames if not any(MARKER in row for row in f) and any(row.strip() for row in f)]


def missing_frames(seen, shown):
    """The frames of `seen` that `shown` does not show in the same order: those left out of the
    longest sequence of frames both show in order (the title, say, comes again with every game)."""
    longest = [[0] * (len(shown) + 1) for _ in range(len(seen) + 1)]
    for i in range(len(seen) - 1, -1, -1):
        for j in range(len(shown) - 1, -1, -1):
            longest[i][j] = (longest[i + 1][j + 1] + 1 if seen[i] == shown[j]
                             else max(longest[i + 1][j], longest[i][j + 1]))
    missing, i, j = [], 0, 0
    while i < len(seen):
        if j < len(shown) and seen[i] == shown[j]:
            i, j = i + 1, j + 1
        elif j < len(shown) and longest[i][j + 1] >= longest[i + 1][j]:
            j += 1
        else:
            missing.append(i)
            i += 1
    return missing


def crash_screen_field(cells):
    """The field of the crash screen without row 12, where the crash text flashes."""
    return [row for number, row in enumerate(cells[5:22], start=6) if number != 12]


class Replays(GameTest):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zigzo-e2e-replays-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.file = os.path.join(self.folder, "game.zigzo")

    def start(self, name, *args, rows=25):
        self.game = TmuxGame(BINARY, name, score_file=SCORE_FILE, rows=rows, args=args)
        self.addCleanup(self.game.close)

    def record_a_game(self):
        """A Classic game with a high score and its name, then Q at the menu: the screens to see again.
        The player stays a second on each screen, so that the replay shows each long enough to see."""
        self.start("record", "--record", self.file)
        screens = {}
        score = self.game.play_to_name_prompt()
        screens["crash"] = crash_screen_field(self.game.cells())
        time.sleep(1)
        self.game.send("REPLAY")
        self.game.press("Enter")
        screens["tables"] = self.game.wait_for("High Scores - Levels", view=self.game.cells).split("\n")
        time.sleep(1)
        self.game.send(" ")
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.send("Q")
        screens["closing"] = self.game.wait_for("Press enter to finish", view=self.game.cells).split("\n")
        time.sleep(1)
        self.game.press("Enter")
        self.assert_terminal_given_back()
        self.assertEqual(self.game.dir.joinpath("stderr.txt").read_text(), "")
        self.game.close()
        return score, screens

    def check(self, file):
        return subprocess.run([BINARY, "--replay", file, "--check"], capture_output=True, text=True, timeout=60,
                              stdin=subprocess.DEVNULL)

    def test_a_recorded_game_replays_with_the_same_screens_and_checks(self):
        score, screens = self.record_a_game()
        with open(self.file) as f:
            text = f.read()
        header = text.split("\n")[0].split(" ")
        self.assertEqual(header[:3], ["zigzo-replay", "5", "4.03"])
        self.assertLess(len(text), 2048, text)

        self.start("replay", "--replay", self.file, "--speed", "2")
        shown = self.game.wait_for("Congratulations - a high score!", timeout=60, view=self.game.cells)
        self.assertEqual(crash_screen_field(shown.split("\n")), screens["crash"])
        tables = self.game.wait_for("High Scores - Levels", timeout=30, view=self.game.cells).split("\n")
        self.assertEqual(tables, screens["tables"])
        self.assertIn("REPLAY", "\n".join(tables))
        closing = self.game.wait_for("Press enter to finish", timeout=30, view=self.game.cells).split("\n")
        self.assertEqual(closing, screens["closing"])
        self.assert_terminal_given_back()

        done = self.check(self.file)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout, f"{self.file}: Classic, final score {score}; the recording ran to its end\n")

        # Damaged copies: one clear line each, status 1, never a hang.
        lines = text.split("\n")
        damaged = {
            "cut": text[: len(text) // 2],
            "claim": with_other_claim(text, lambda claimed: claimed + 100, checked=False),
            "version": text.replace(" 4.03 ", " 4.02 ", 1),
            # A character of the first chunk of answers (the tables' chunk is a few characters).
            "body": "\n".join(lines[:2] + [lines[2][:40] + ("A" if lines[2][40] != "A" else "B") + lines[2][41:]]
                              + lines[3:]),
        }
        for name, copy in damaged.items():
            path = os.path.join(self.folder, name + ".zigzo")
            with open(path, "w") as f:
                f.write(copy)
            done = self.check(path)
            self.assertEqual(done.returncode, 1, name)
            self.assertEqual(len(done.stderr.splitlines()), 1, (name, done.stderr))
            self.assertIn(path, done.stderr, name)

        # A recording whose game claims another score, its checks made again: it reads and plays,
        # and --check says what it played against what it claims.
        path = os.path.join(self.folder, "other-claim.zigzo")
        with open(path, "w") as f:
            f.write(with_other_claim(text, lambda claimed: claimed + 100))
        done = self.check(path)
        self.assertEqual((done.returncode, done.stderr), (1, ""))
        self.assertEqual(done.stdout, f"{path}: Classic, final score {score}, but the recording's header says "
                                      f"Classic, final score {score + 100}\n")

        # A header that dates the session another day than its clock (the date the name prompt's year
        # came from): it reads and plays, and --check names both days.
        day = datetime.date.fromisoformat(header[3])
        for other in (day - datetime.timedelta(days=1), day + datetime.timedelta(days=1), day.replace(year=day.year - 1)):
            with self.subTest(header=str(other)):
                path = os.path.join(self.folder, f"dated-{other}.zigzo")
                with open(path, "w") as f:
                    f.write(with_other_claim(text, date=str(other)))
                done = self.check(path)
                self.assertEqual((done.returncode, done.stderr), (1, ""))
                self.assertEqual(done.stdout, f"{path}: the recording's header dates it {other}, but its clock {day}\n")

    def test_every_frame_the_player_saw_shows_in_the_replay_in_order(self):
        # A game with many turns, made at whatever moment of the clock's step the screen showed the
        # need (about half of them in the step that drew the head before): each step before a turn
        # stood on the player's screen for part of a step.
        self.start("frames", "--record", self.file)
        capture = Frames(self.game)
        self.game.play_until(score=90, attempts=6)
        # No keys typed ahead (frames the game draws one after another without waiting pass at once,
        # for the player as in the replay): the zigzo runs into what is ahead, the name comes letter
        # by letter.
        self.game.wait_for("PRESS SPACE", view=self.game.cells)
        time.sleep(0.5)
        self.game.send(" ")
        shown = self.game.wait_for_any(["Please enter your name:", "High Scores - Levels"], view=self.game.cells)
        if "Please enter your name:" in shown:
            for letter in "FRAMES":
                time.sleep(0.3)
                self.game.send(letter)
            time.sleep(0.3)
            self.game.press("Enter")
            self.game.wait_for("High Scores - Levels", view=self.game.cells)
        time.sleep(0.5)
        self.game.send(" ")
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.send("Q")
        self.game.wait_for("Press enter to finish", view=self.game.cells)
        time.sleep(0.5)
        self.game.press("Enter")
        self.assertEqual(self.game.wait_for_exit(), 0)
        seen = capture.stop()
        self.game.close()

        self.start("frames-replay", "--replay", self.file)
        capture = Frames(self.game)
        self.assertEqual(self.game.wait_for_exit(timeout=90), 0)
        replayed = capture.stop()
        # From the title's first whole frame on, in both: before it the pane held whatever the
        # start left (an empty pane, the title half drawn), caught or not by chance.
        def from_title(frames):
            first = next((i for i, f in enumerate(frames) if any("Press either C or L" in r for r in f)), 0)
            return frames[first:]
        seen, replayed = from_title(seen), from_title(replayed)
        missing = missing_frames(seen, replayed)
        print(f"\n{len(seen)} frames seen in {capture.captures} captures of the replay; {len(replayed)} replayed",
              file=sys.stderr)
        self.assertEqual(missing, [], f"{len(missing)} of {len(seen)} frames the player saw never showed; the "
                         "first:\n" + ("\n".join(seen[missing[0]]) if missing else ""))

    def test_esc_stops_a_replay_and_gives_the_terminal_back(self):
        self.record_a_game()
        self.start("replay-esc", "--replay", self.file)
        self.game.wait_for("THE ZIGZO GAME", timeout=30, view=self.game.cells)
        self.game.press("Escape")
        self.assert_terminal_given_back()
        self.assertEqual(self.game.dir.joinpath("stderr.txt").read_text(), "")

    def status(self):
        """The status line: the pane's 26th line."""
        return self.game.screen()[25]

    def wait_for_status(self, pattern, timeout=20.0):
        """The status line once it matches the regular expression `pattern`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.status().rstrip()
            if re.search(pattern, line):
                return line
            time.sleep(0.05)
        self.fail(f"the status line never showed {pattern!r}; it shows {self.status()!r}")

    def test_the_status_line_below_the_grid_and_p_back_to_the_games_start(self):
        self.record_a_game()
        self.start("replay-status", "--replay", self.file, "--show-keys", rows=26)
        self.game.wait_for("THE ZIGZO GAME", timeout=30, view=self.game.cells)
        # The game's 25 rows as ever, and below them what the replay is: its time of the whole, the
        # mode, the game of the session, the key the game was given just now.
        line = self.wait_for_status("key: (Z|X|'|/)$")
        self.assertRegex(line, r"^REPLAY  0:\d\d / 0:\d\d  Classic  game 1 of 1  key: (Z|X|'|/)$")
        self.assertIn("THE ZIGZO GAME", "\n".join(self.game.cells()[:25]))
        played, length = re.match(r"REPLAY  (0:\d\d) / (0:\d\d)", line).groups()
        self.game.send(" ")
        self.wait_for_status("  paused")
        self.wait_for_status("  game 1 of 1  paused$")  # the key shown goes after a second
        self.game.send("+")
        self.wait_for_status("  x2  paused$")
        # P in play: back to the game's start, its title and the time from 0:00. At a quarter of the
        # pace, so that however slow the machine, P comes before the game of five seconds is over.
        for key in "1-- ":
            self.game.send(key)
        self.wait_for_status(r"  x1/4$")
        time.sleep(1.5)
        before = re.match(r"REPLAY  (0:\d\d)", self.status()).group(1)
        self.assertGreaterEqual(before, played)
        self.game.send("P")
        self.game.wait_for("Press either C or L", timeout=10, view=self.game.cells)
        self.wait_for_status(r"^REPLAY  0:0[01] / " + length + r"  Classic  game 1 of 1  x1/4")
        # The replay plays on from there to its end, the same as ever.
        self.game.send("1")
        self.game.wait_for("THE ZIGZO GAME", timeout=30, view=self.game.cells)
        self.game.press("Escape")
        self.assert_terminal_given_back()
        self.assertEqual(self.game.dir.joinpath("stderr.txt").read_text(), "")

    def test_without_a_26th_line_the_status_is_the_terminals_title(self):
        self.record_a_game()
        self.start("replay-title", "--replay", self.file)
        self.game.wait_for("THE ZIGZO GAME", timeout=30, view=self.game.cells)

        def title():
            return self.game.tmux("display-message", "-p", "-t", "game", "#{pane_title}").strip()
        deadline = time.monotonic() + 10
        while "REPLAY" not in title() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertRegex(title(), r"^REPLAY  0:\d\d / 0:\d\d  Classic  game 1 of 1")
        self.assertNotIn("REPLAY", "\n".join(self.game.screen()), "nothing over the game's cells")
        self.game.press("Escape")
        self.assert_terminal_given_back()
        self.assertNotIn("REPLAY", title())

    def test_misuse_of_the_options_is_one_line_and_status_2(self):
        for args in (["--replay"], ["--check"], ["--record", "a", "--replay", "b"], ["--replay", "a", "--speed", "0"],
                     ["--frobnicate"], ["--idle-limit", "2"], ["--replay", "a", "--idle-limit", "0.1"],
                     ["--replay", "a", "--idle-limit", "x"], ["--replay", "a", "--check", "--idle-limit", "2"],
                     ["--idle-quit"], ["--idle-quit", "0"], ["--idle-quit", "721"], ["--idle-quit", "ten"],
                     ["--replay", "a", "--idle-quit", "10"],
                     ["--show-keys"], ["--replay", "a", "--check", "--show-keys"]):
            done = subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=10,
                                  stdin=subprocess.DEVNULL)
            self.assertEqual(done.returncode, 2, args)
            self.assertEqual(len(done.stderr.splitlines()), 1, (args, done.stderr))
        done = self.check(os.path.join(self.folder, "missing.zigzo"))
        self.assertEqual(done.returncode, 1)
        self.assertIn("cannot read it", done.stderr)


if __name__ == "__main__":
    BINARY, SCORE_FILE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
