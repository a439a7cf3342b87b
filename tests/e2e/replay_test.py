#!/usr/bin/env python3
"""A game recorded in tmux with --record, played back in tmux with --replay: the same screens; and
--check on the recording and on damaged copies of it.

Usage: replay_test.py BINARY SCORE_FILE [unittest names...]
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from recording_text import with_other_claim
from tmux_game import GameTest, TmuxGame

BINARY = SCORE_FILE = None


def crash_screen_field(cells):
    """The field of the crash screen without row 12, where the crash text flashes."""
    return [row for number, row in enumerate(cells[5:22], start=6) if number != 12]


class Replays(GameTest):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zigzo-e2e-replays-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.file = os.path.join(self.folder, "game.zigzo")

    def start(self, name, *args):
        self.game = TmuxGame(BINARY, name, score_file=SCORE_FILE, args=args)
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

    def test_esc_stops_a_replay_and_gives_the_terminal_back(self):
        self.record_a_game()
        self.start("replay-esc", "--replay", self.file)
        self.game.wait_for("THE ZIGZO GAME", timeout=30, view=self.game.cells)
        self.game.press("Escape")
        self.assert_terminal_given_back()
        self.assertEqual(self.game.dir.joinpath("stderr.txt").read_text(), "")

    def test_misuse_of_the_options_is_one_line_and_status_2(self):
        for args in (["--replay"], ["--check"], ["--record", "a", "--replay", "b"], ["--replay", "a", "--speed", "0"],
                     ["--frobnicate"]):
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
