#!/usr/bin/env python3
"""Recordings across backends: a game recorded by the terminal game in tmux, played back in
zigzo-window under Xvfb, shows the same screens (read back from screenshots, every cell a glyph of
the font) and ends on the same final screen; a session recorded in the window checks with the
terminal game's --check.

Usage: window_replay_test.py BINARY SCORE_FILE [unittest names...]
The terminal game is ZIGZO_TERMINAL_BINARY. Exits with 77 (skipped) when Xvfb, xdotool, xwd, the
console font or tmux is missing.
"""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import xwindow
from tmux_game import TmuxGame

BINARY = SCORE_FILE = TERMINAL = None


def as_window_reads(rows):
    """Terminal rows as the window's screen reads them: ASCII as itself, any other glyph as '?'."""
    return ["".join(c if 32 <= ord(c) < 127 else "?" for c in row).rstrip() for row in rows]


class WindowReplays(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zigzo-e2e-window-replays-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.file = os.path.join(self.folder, "game.zigzo")

    def record_in_the_terminal(self):
        """A Classic game with a high score and its name, then Q at the menu; a second on each screen
        to see again. The screens as the terminal showed them."""
        game = TmuxGame(TERMINAL, "window-replay", score_file=SCORE_FILE, args=("--record", self.file))
        self.addCleanup(game.close)
        screens = {}
        game.play_to_name_prompt()
        game.send("WINDOW")
        game.press("Enter")
        screens["tables"] = as_window_reads(game.wait_for("High Scores - Levels", view=game.cells).split("\n"))
        time.sleep(1)
        game.send(" ")
        game.wait_for("Press either C or L", view=game.cells)
        game.send("Q")
        screens["closing"] = as_window_reads(game.wait_for("Press enter to finish", view=game.cells).split("\n"))
        time.sleep(1)
        game.press("Enter")
        self.assertEqual(game.wait_for_exit(), 0)
        self.assertEqual(game.dir.joinpath("stderr.txt").read_text(), "")
        return screens

    def test_a_terminal_recording_replays_in_the_window_to_the_same_final_screen(self):
        screens = self.record_in_the_terminal()
        server = xwindow.XServer()
        self.addCleanup(server.close)
        window = xwindow.WindowGame(server, BINARY, SCORE_FILE, args=("--replay", self.file))
        self.addCleanup(window.close)
        for name, wanted in (("tables", "High Scores - Levels"), ("closing", "Press enter to finish")):
            shown = window.wait_for(wanted, timeout=60)
            self.assertEqual(shown.bad, [], f"cells of the {name} screen that are not a glyph of the font")
            rows = [shown.row(r) for r in range(1, xwindow.ROWS + 1)]
            self.assertEqual(rows, screens[name][:xwindow.ROWS], name)
        self.assertIn("WINDOW", "\n".join(screens["tables"]))
        # The replay ran to its end: the window closes by itself with status 0 and nothing to say.
        self.assertEqual(window.wait(30), 0, window.stderr())
        self.assertEqual(window.stderr(), "")
        # The window checks it too, opening no window.
        done = subprocess.run([BINARY, "--replay", self.file, "--check"], capture_output=True, text=True,
                              timeout=60, stdin=subprocess.DEVNULL, env={**os.environ, "DISPLAY": ""})
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertTrue(done.stdout.endswith("; the recording ran to its end\n"), done.stdout)

    def test_a_window_recording_checks_in_the_terminal(self):
        server = xwindow.XServer()
        self.addCleanup(server.close)
        window = xwindow.WindowGame(server, BINARY, SCORE_FILE, args=("--record", self.file))
        self.addCleanup(window.close)
        window.wait_for("Press either C or L")
        window.type("C")
        window.wait_for("THE ZIGZO GAME")
        window.type("'")  # up, into the top wall or whatever is in the way
        crashed = window.wait_for("PRESS SPACE")
        window.type(" ")
        window.wait_for("High Scores - Classic")
        window.type(" ")
        window.wait_for("Press either C or L")
        window.type("Q")
        window.wait_for("Press enter to finish")
        window.key("Return")
        self.assertEqual(window.wait(), 0, window.stderr())
        self.assertEqual(window.stderr(), "")
        score = int(crashed.row(3).split("=")[1].split()[0])
        done = subprocess.run([TERMINAL, "--replay", self.file, "--check"], capture_output=True, text=True,
                              timeout=60, stdin=subprocess.DEVNULL)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout, f"{self.file}: Classic, final score {score}; the recording ran to its end\n")


if __name__ == "__main__":
    missing = [tool for tool in ("tmux",) if not shutil.which(tool)]
    TERMINAL = os.environ.get("ZIGZO_TERMINAL_BINARY")
    if not TERMINAL:
        missing.append("the terminal game (ZIGZO_TERMINAL_BINARY)")
    BINARY, SCORE_FILE, argv = xwindow.script_arguments(missing)
    unittest.main(argv=argv)
