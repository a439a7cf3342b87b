#!/usr/bin/env python3
"""End-to-end tests of the real zigzo binary in tmux.

Usage: e2e_test.py BINARY SCORE_FILE [unittest names...]
"""
import os
import signal
import sys
import time
import unittest

from tmux_game import GameTest, TmuxGame

BINARY = SCORE_FILE = None

TITLE_ROWS = {
    3: "            Zigzo  v 4.03",
    9: "Move the zigzo around using Z X ' / and",
    14: "Classic (press C) - try to make the long",
    19: "f 60 moves you on to the next level.",
    21: "Press either C or L to play, Q to quit",
}


class EndToEnd(GameTest):
    score_file = True

    def setUp(self):
        self.game = TmuxGame(BINARY, self.id().rsplit(".", 1)[-1],
                             score_file=SCORE_FILE if self.score_file else None)
        self.addCleanup(self.game.close)
        self.game.wait_for("Press either C or L", view=self.game.cells)

    def play_into_the_wall(self):
        self.game.send("C")
        self.game.wait_for("THE ZIGZO GAME", view=self.game.cells)
        self.game.send("Z")  # left until it hits a blob or the wall
        self.game.wait_for("PRESS SPACE", view=self.game.cells)
        self.game.send(" ")


class Title(EndToEnd):
    def test_the_title_screen_as_a_player_sees_it(self):
        cells = self.game.cells()
        for row, text in TITLE_ROWS.items():
            self.assertEqual(cells[row - 1], text, f"row {row}")
        wide = self.game.screen()
        self.assertEqual(wide[0], "░" * 80, "shade blocks are doubled so the row stays solid")
        self.assertEqual(wide[2], " " * 24 + "Z i g z o     v   4 . 0 3")

    def test_q_from_the_menu_through_the_closing_screen(self):
        self.game.send("q")  # lower case does nothing
        time.sleep(0.2)
        self.assertIn("Press either C or L", "\n".join(self.game.cells()))
        self.game.send("Q")
        self.game.wait_for("Thanks for playing Zigzo.", view=self.game.cells)
        self.game.send("bye")
        self.game.press("Enter")
        self.assert_terminal_given_back()


class Play(EndToEnd):
    def test_a_classic_game_steered_into_the_wall(self):
        self.play_into_the_wall()
        shown = self.game.wait_for("High Scores - Levels", view=self.game.cells_or_name("E2E"))
        self.assertIn("High Scores - Classic", shown)
        self.assertIn("Tippo Zigzo (2003)", shown)
        if self.game.named:  # the run scored over 20: it leads the Classic table
            self.assertIn(f" 1  E2E ({time.strftime('%Y')})", shown)
        self.game.send(" ")
        self.quit_through_the_closing_screen()

    def test_ctrl_c_during_play_gives_the_terminal_back(self):
        self.game.send("C")
        self.game.wait_for("THE ZIGZO GAME", view=self.game.cells)
        self.game.send("X")
        time.sleep(0.3)
        self.game.press("C-c")
        self.assert_terminal_given_back()

    def test_sigterm_gives_the_terminal_back(self):
        os.kill(self.game.pid(), signal.SIGTERM)
        self.assert_terminal_given_back()


class MissingScoreFile(EndToEnd):
    score_file = False

    def test_the_error_screen_for_a_missing_high_score_file(self):
        self.play_into_the_wall()
        shown = self.game.wait_for("Press SPACE to play, Q to quit", view=self.game.cells)
        self.assertIn(" *** ERROR ***", shown)
        self.assertIn(" ERR  53  --- ERL  5100", shown)
        self.assertIn(" Be sure to copy all files from the ZIP", shown)
        self.game.send("q")
        self.game.send("Q")
        self.assert_terminal_given_back()
        self.assertFalse((self.game.dir / "ZIGZO4.HST").exists(), "no file is made by reading")


if __name__ == "__main__":
    BINARY, SCORE_FILE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
