#!/usr/bin/env python3
"""End-to-end tests of the real zigzo binary in the terminals players have: a locale that is not
UTF-8, the 23 lines tmux and screen leave of a 24-line terminal, a terminal that is too small for
a while in the middle of a game, and a terminal with 24-bit colours.

Usage: terminals_test.py BINARY SCORE_FILE [unittest names...]
"""
import re
import sys
import time
import unittest

from e2e_test import TITLE_ROWS
from steering import FIELD_COLUMNS, FIELD_ROWS, STEPS, TRAIL, at, free, step
from tmux_game import GameTest, TmuxGame

BINARY = SCORE_FILE = None

# The PC palette as the VGA shows it, as the numbers of a 24-bit SGR colour.
VGA = {(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
       (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
       (255, 85, 255), (255, 255, 85), (255, 255, 255)}


class Terminals(GameTest):
    score_file = True
    size = (80, 25)
    env = None

    def setUp(self):
        columns, rows = self.size
        self.game = TmuxGame(BINARY, self.id().rsplit(".", 1)[-1], columns=columns, rows=rows, record=True,
                             score_file=SCORE_FILE if self.score_file else None, env=self.env)
        self.addCleanup(self.game.close)
        self.game.wait_for("Press either C or L", view=self.game.cells)

    def play_into_the_wall(self, trail=TRAIL):
        self.game.send("C")
        self.game.wait_for(trail, view=self.game.cells)
        self.game.send("Z")  # left until it hits a blob or the wall
        self.game.wait_for("PRESS SPACE", view=self.game.cells)
        self.game.send(" ")

    def play_to_the_tables(self, trail=TRAIL):
        self.play_into_the_wall(trail)
        shown = self.game.wait_for("High Scores - Levels", view=self.game.cells_or_name("TERM"))
        self.assertIn("High Scores - Classic", shown)
        self.assertIn("Tippo Zigzo (2003)", shown)
        return shown


class CLocale(Terminals):
    env = {"LC_ALL": "C"}

    def test_a_game_in_the_c_locale_is_readable_ascii(self):
        cells = self.game.cells()
        for row, text in TITLE_ROWS.items():
            self.assertEqual(cells[row - 1], text, f"row {row}")
        # The shade of the banner: the DEC set's checkerboard where the terminal has it, else ':'.
        self.assertIn(self.game.screen()[0], ["a" * 80, ":" * 80])

        self.game.send("C")
        self.game.wait_for("THE ZIGZO GAME", view=self.game.cells)
        deadline = time.monotonic() + 5
        while True:  # the head is drawn last
            cells = self.game.cells()
            field = [cells[row - 1][1:39] for row in FIELD_ROWS]
            if "o" in "".join(field) or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        walls = self.game.screen_with_attributes()[5]
        self.assertTrue("\x0e" + "0" * 80 in walls or "#" * 80 in walls, f"the wall row reads {walls!r}")
        self.assertEqual(sum(row.count("o") for row in field), 1, "the head, alone on the field")
        self.assertGreater(sum(row.count("@") for row in field), 5, "the blobs")
        self.assertEqual(set("".join(field)) - set(" o@"), set(), "nothing on the field but head and blobs")

        self.game.send("Z")
        self.game.wait_for("PRESS SPACE", view=self.game.cells)
        self.game.send(" ")
        self.game.wait_for("High Scores - Levels", view=self.game.cells_or_name("ASCII"))
        self.game.send(" ")
        self.quit_through_the_closing_screen()
        sent = self.game.output()
        self.assertGreater(len(sent), 1000)
        high = [(at, byte) for at, byte in enumerate(sent) if byte >= 0x80]
        self.assertEqual(high[:5], [], "bytes above 127 were sent")


class TwentyThreeLines(Terminals):
    size = (80, 23)

    def test_a_game_at_80_x_23_from_title_to_tables(self):
        cells = self.game.cells()
        for row, text in TITLE_ROWS.items():
            self.assertEqual(cells[row - 1], text, f"row {row}")
        self.play_to_the_tables()
        self.game.send(" ")
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.send("Q")
        self.game.wait_for("Press enter to finish", view=self.game.cells)
        # A line long enough to scroll the screen to row 24: its end stays in view on the last line.
        self.game.send("x" * 200 + "END")
        shown = self.game.wait_for("END", view=self.game.cells).split("\n")
        self.assertTrue(shown[22].rstrip().endswith("END"), f"the last line reads {shown[22]!r}")
        self.game.press("Enter")
        self.assert_terminal_given_back()


class TwentyThreeLinesWithoutScores(Terminals):
    size = (80, 23)
    score_file = False

    def test_an_error_screen_at_80_x_23_shows_its_last_row(self):
        self.play_into_the_wall()
        shown = self.game.wait_for("Press SPACE to play, Q to quit", view=self.game.cells).split("\n")
        self.assertIn(" *** ERROR ***", "\n".join(shown))
        self.assertIn(" ERR  53  --- ERL  5100", "\n".join(shown))
        self.assertEqual(shown[5], "█" * 40, "rows 1-23 in view: the report stopped above row 24")
        self.game.send("Q")
        self.assert_terminal_given_back()


class TooSmallForAWhile(Terminals):
    def trail(self, cells):
        return {(r, c) for r in FIELD_ROWS for c in FIELD_COLUMNS if at(cells, r, c) == TRAIL}

    def start_with_a_free_run(self, length=12, attempts=10):
        """Starts Classic games until the start cell has a free run of `length` cells in some direction;
        returns the game's screen and the key of that direction."""
        game = self.game
        for _ in range(attempts):
            game.send("C")
            cells = game.wait_for(TRAIL, view=game.cells).split("\n")
            (head,) = self.trail(cells)  # it stands still until the first steering key

            def run(key):
                n, cell = 0, step(head, key)
                while free(cells, cell):
                    n, cell = n + 1, step(cell, key)
                return n
            key = max(STEPS, key=run)
            if run(key) >= length:
                return key
            game.send(key)  # on to its end, and another game
            game.wait_for("PRESS SPACE", view=game.cells)
            game.send(" ")
            game.wait_for("High Scores - Levels", view=game.cells_or_name("SHORT"))
            game.send(" ")
            game.wait_for("Press either C or L", view=game.cells)
        self.fail(f"no start cell of {attempts} games had a free run of {length}")

    def test_the_game_stands_still_while_the_terminal_is_too_small(self):
        game = self.game
        game.send(self.start_with_a_free_run())
        deadline = time.monotonic() + 5
        while (game.score() or 0) < 1 and time.monotonic() < deadline:
            time.sleep(0.01)
        before = game.cells()
        game.resize(40, 10)
        game.wait_for("Zigzo needs", timeout=5)
        score, trail = game.score(before), self.trail(before)
        # Keys typed at the notice: were they taken, the zigzo would step at once for each of them.
        game.send("a" * 20)
        time.sleep(3)
        game.resize(80, 25)
        deadline = time.monotonic() + 5
        while True:
            cells = game.cells()
            if (cells[5], cells[21]) == ("█" * 40, "█" * 40) or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        self.assertNotIn("PRESS SPACE", "\n".join(cells), "the zigzo ran on behind the notice")
        after = self.trail(cells)
        # A few steps may fall between the look before and the notice, and after the redraw; 3 s of
        # play would be some 27, and the keys typed at the notice 20 more.
        self.assertLessEqual(game.score(cells) - score, 8, "the zigzo stood still for the 3 seconds")
        self.assertTrue(trail <= after, "the trail is the same")
        self.assertLessEqual(len(after - trail), 8, "the head goes on from where it stood")
        deadline = time.monotonic() + 3
        while game.score() == game.score(cells) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertGreater(game.score(), game.score(cells), "the zigzo moves on")
        game.press("C-c")
        self.assert_terminal_given_back()


class TrueColour(Terminals):
    env = {"COLORTERM": "truecolor"}

    def test_truecolor_output_carries_the_vga_values(self):
        self.play_to_the_tables()
        self.game.send(" ")
        self.quit_through_the_closing_screen()
        sent = self.game.output().decode("utf-8", "replace")
        colours = set()
        for params in re.findall(r"\x1b\[([0-9;]*)m", sent):
            numbers = [int(n) if n else 0 for n in params.split(";")]
            i = 0
            while i < len(numbers):
                if numbers[i] in (38, 48):
                    self.assertEqual(numbers[i + 1], 2, params)
                    colours.add((numbers[i], tuple(numbers[i + 2:i + 5])))
                    i += 5
                    continue
                self.assertIn(numbers[i], (0, 1, 5), f"a colour that is not 24-bit in {params!r}")
                i += 1
        self.assertEqual({rgb for _, rgb in colours} - VGA, set(), "colours outside the VGA palette")
        for wanted in [(38, (0, 0, 170)), (38, (255, 255, 85)), (48, (0, 0, 0))]:  # blue, yellow, black
            self.assertIn(wanted, colours)


if __name__ == "__main__":
    BINARY, SCORE_FILE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
