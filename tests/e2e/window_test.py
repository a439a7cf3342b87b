#!/usr/bin/env python3
"""End-to-end test of the real zigzo-window in an X server of its own (Xvfb).

A Classic game steered into the wall, read back from screenshots: every cell of every screen read
must be exactly one glyph of the PC font in one VGA colour on black (tests/e2e/xwindow.py), and the
crash text, the field and the tables must be where and in the colours the game puts them. Then Q at
the menu and Enter on the closing screen end the program with status 0.

Usage: window_test.py BINARY SCORE_FILE [unittest names...]
Also: without the font (hidden in a mount namespace of its own, as root) the program says so in one
line and ends with status 1 before opening a window.
Exits with 77 (skipped) when Xvfb, xdotool, xwd or the console font is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import xwindow

BINARY = SCORE_FILE = None
YELLOW, LIGHT_BLUE, LIGHT_CYAN, WHITE, BLUE = 14, 9, 11, 15, 1


class Window(unittest.TestCase):
    def setUp(self):
        if self._testMethodName.startswith("test_a_missing_font"):
            return
        self.server = xwindow.XServer()
        self.addCleanup(self.server.close)
        self.game = xwindow.WindowGame(self.server, BINARY, SCORE_FILE)
        self.addCleanup(self.game.close)

    def wait_for(self, text, timeout=10.0, until=lambda screen: True):
        shown = self.game.wait_for(text, timeout, until)
        self.assertEqual(shown.bad, [], "cells that are not a glyph of the font (row, column, why)")
        return shown

    def assert_row(self, shown, row, text, colours):
        """Row `row` reads `text`; `colours` maps (first, last) columns to the colour of their ink."""
        self.assertEqual(shown.row(row), text, f"row {row}")
        for (first, last), colour in colours.items():
            for column in range(first, last + 1):
                if text[column - 1] != " ":
                    self.assertEqual(shown.colour_at(row, column), colour, f"row {row}, column {column}")

    def test_a_classic_game_steered_into_the_wall(self):
        title = self.wait_for("Press either C or L")
        self.assertEqual(title.row(3), "            Zigzo  v 4.03")
        self.assertEqual(title.codes[0], [176] * 40, "the shade row of the banner")

        self.game.type("C")
        self.wait_for("THE ZIGZO GAME")
        self.game.type("'")  # up, into the top wall or whatever is in the way
        crashed = self.wait_for("PRESS SPACE")
        self.assert_row(crashed, 5, " " * 14 + "PRESS SPACE", {(15, 25): YELLOW})
        self.assertEqual(crashed.codes[5], [219] * 40, "the top wall")
        self.assertEqual(crashed.colours[5], [BLUE] * 40)
        self.assertIn(8, sum(crashed.codes[6:21], []), "the trail glyph is on the field")
        flashing = self.wait_for("CRASH!")  # shown every other tick
        self.assertEqual(flashing.row(12)[18:24], "CRASH!")
        self.assertEqual(flashing.colours[11][18:24], [YELLOW] * 6)

        self.game.type(" ")
        tables = self.wait_for("High Scores - Classic")
        self.assert_row(tables, 1, "High Scores - Levels", {(1, 20): LIGHT_CYAN})
        self.assert_row(tables, 11, "High Scores - Classic", {(1, 21): LIGHT_CYAN})
        for first, name in ((3, "Tippo Zigzo (2003)"), (13, "Mr. Grey (2003)")):
            for rank in range(1, 7):
                row = first + rank - 1
                text = f" {rank}  {name}".ljust(29) + " 20"
                self.assert_row(tables, row, text, {(2, 2): LIGHT_BLUE, (5, 29): YELLOW, (30, 32): WHITE})

        self.game.type(" ")
        self.wait_for("Press either C or L")
        self.game.type("Q")
        # The line editor's cursor, blinking after the prompt at row 19, column 22.
        self.wait_for("Press enter to finish", until=lambda shown: shown.cursor == (19, 22))
        self.game.key("Return")
        self.assertEqual(self.game.wait(), 0, self.game.stderr())
        self.assertEqual(self.game.stderr(), "")


    def test_a_missing_font_is_one_line_and_no_window(self):
        """In a mount namespace of its own an empty folder hides the installed fonts."""
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare to hide the font folder")
        server = xwindow.XServer()
        self.addCleanup(server.close)
        folder = os.path.dirname(xwindow.FONT_PATH)
        with tempfile.TemporaryDirectory() as workdir:
            done = subprocess.run(["unshare", "--mount", "sh", "-c",
                                   f"mount -t tmpfs none {folder} && exec \"$0\"", os.path.abspath(BINARY)],
                                  cwd=workdir, env=server.env, capture_output=True, text=True, timeout=30)
        if "mount" in done.stderr and done.returncode != 1:
            self.skipTest(f"cannot hide the font folder: {done.stderr.strip()}")
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertIn(xwindow.FONT_PATH, lines[0])
        self.assertIn("console-data", lines[0])
        self.assertEqual(server.run("xdotool", "search", "--name", "^Zigzo$", check=False).split(), [],
                         "no window was opened")


if __name__ == "__main__":
    missing = xwindow.missing_tools()
    if missing:
        print(f"skipped: {', '.join(missing)} missing (tools/setup.sh --test installs them)")
        sys.exit(77)
    BINARY, SCORE_FILE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
