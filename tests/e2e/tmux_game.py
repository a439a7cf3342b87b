"""Drives the real zigzo binary in a tmux pane, as a player at a terminal would.

Each TmuxGame has its own tmux server and its own working directory, so tests can run side by side.
The server's socket lives in a temporary directory of its own (-S), removed with it on close(): tmux
leaves its socket file behind after kill-server. The pane runs a small shell script that records
`stty -a` before and after the game and the game's exit status, and prints a marker line first, so a
test can see that the terminal's contents come back when the game ends.

The game can run in a folder of its own (`data`, for a folder with other permissions or another
file system), after shell commands (`before`, such as a file-size limit) and under a wrapper
command (`wrapper`, such as one that changes the user). With `record` every byte the pane receives
from the moment the script starts is kept in output.bin (tmux pipe-pane). With `hold` the script
waits for go() before anything runs, so the test can prepare the game's folder first.

The game runs in the UTF-8 locale C.UTF-8 without COLORTERM, whatever the test's own environment;
`env` sets variables of its own (LC_ALL=C, COLORTERM=truecolor); `args` are the game's arguments.
"""
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from steering import FIELD_COLUMNS, FIELD_ROWS, TRAIL, Steering, at

MARKER = "zigzo-e2e: the screen of the shell"


def quoted(text):
    return "'" + str(text).replace("'", "'\\''") + "'"


class TmuxGame:
    def __init__(self, binary, name, score_file=None, columns=80, rows=25, data=None, before="",
                 wrapper="", record=False, hold=False, env=None, args=()):
        self.binary = os.path.abspath(binary)
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix=f"zigzo-e2e-{name}-"))
        self.socket_dir = tempfile.mkdtemp(prefix="zigzo-tmux-")
        self.socket = os.path.join(self.socket_dir, "socket")
        self.data = self.dir / data if data else self.dir
        self.data.mkdir(exist_ok=True)
        self.score_path = self.data / "ZIGZO4.HST"
        if score_file is not None:
            shutil.copyfile(score_file, self.score_path)
        self.output_path = self.dir / "output.bin"
        script = self.dir / "run.sh"
        game = f"{wrapper} {quoted(self.binary)}".strip() + "".join(" " + quoted(a) for a in args)
        if data or before:
            game = f"(cd {quoted(self.data)} && {before + '; ' if before else ''}exec {game})"
        environment = {"LC_ALL": "C.UTF-8", **(env or {})}
        script.write_text(
            ("while [ ! -e go ]; do sleep 0.01; done\n" if record or hold else "") +
            "unset COLORTERM\n" +
            "".join(f"export {name}={quoted(value)}\n" for name, value in environment.items()) +
            "stty -a > stty-before.txt\n"
            f"echo '{MARKER}'\n"
            f"{game} 2> stderr.txt\n"
            "echo $? > status.txt\n"
            "stty -a > stty-after.txt\n"
            "sleep 600\n")
        self.tmux("new-session", "-d", "-s", "game", "-x", str(columns), "-y", str(rows),
                  "-c", str(self.dir), f"sh {script}")
        if record:
            self.tmux("pipe-pane", "-O", "-t", "game", f"cat >> {quoted(self.output_path)}")
        if record and not hold:
            self.go()

    def go(self):
        (self.dir / "go").touch()

    def tmux(self, *args):
        done = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args], capture_output=True, text=True)
        if done.returncode != 0:
            status = self.dir / "status.txt"
            raise AssertionError(f"tmux {args[0]} failed: {done.stderr.strip()}" +
                                 (f"; the game had ended with status {status.read_text().strip()}"
                                  if status.exists() else ""))
        return done.stdout

    def screen(self):
        """The pane's text, one string per row."""
        return self.tmux("capture-pane", "-p", "-t", "game").split("\n")

    def screen_with_attributes(self):
        """The pane's rows with their SGR sequences, and SO / SI around characters of the DEC
        line-drawing set."""
        return self.tmux("capture-pane", "-e", "-p", "-t", "game").split("\n")

    def cells(self):
        """The game's 40-column grid from an 80-column pane: every second column."""
        return [row[0::2].rstrip() for row in self.screen()]

    def cells_or_name(self, name):
        """A view of the cells that answers the name prompt, if it comes, with `name`."""
        self.named = False

        def view():
            cells = self.cells()
            if not self.named and any("Please enter your name:" in row for row in cells):
                self.send(name)
                self.press("Enter")
                self.named = True
            return cells
        return view

    def send(self, *keys, literal=True):
        self.tmux("send-keys", "-t", "game", *(["-l"] if literal else []), *keys)

    def send_bytes(self, data, chunk=256):
        """Raw bytes into the pane's terminal, exactly as given (any byte, control codes too)."""
        for at in range(0, len(data), chunk):
            self.tmux("send-keys", "-t", "game", "-H", *(f"{b:02x}" for b in data[at:at + chunk]))

    def press(self, key):
        """A named key: Enter, Escape, C-c, BSpace, Left, ..."""
        self.tmux("send-keys", "-t", "game", key)

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", "game", "-x", str(columns), "-y", str(rows))

    def terminal_size(self):
        """(columns, rows) of the pane's terminal itself, as the program in the pane finds it. tmux
        shows a new size at once, but passes a pane's sizes on to its terminal at most every quarter
        of a second: later, or never; and where sizes came and went meanwhile, the last but one
        first and the last shortly after."""
        out = subprocess.run(["stty", "-F", self.tty(), "size"], capture_output=True, text=True).stdout.split()
        return (int(out[1]), int(out[0])) if len(out) == 2 else None

    def wait_for(self, text, timeout=10.0, view=None):
        return self.wait_for_any([text], timeout, view)

    def wait_for_any(self, texts, timeout=10.0, view=None):
        view = view or self.screen
        deadline = time.monotonic() + timeout
        while True:
            shown = "\n".join(view())
            if any(text in shown for text in texts):
                return shown
            if time.monotonic() > deadline:
                raise AssertionError(f"none of {texts!r} showed; the pane shows:\n{shown}")
            time.sleep(0.05)

    def wait_for_exit(self, timeout=10.0):
        status = self.dir / "status.txt"
        deadline = time.monotonic() + timeout
        while not (status.exists() and (self.dir / "stty-after.txt").exists()):
            if time.monotonic() > deadline:
                raise AssertionError("the game did not end; the pane shows:\n" + "\n".join(self.screen()))
            time.sleep(0.05)
        time.sleep(0.1)
        return int(status.read_text().strip())

    def stty(self, when):
        return (self.dir / f"stty-{when}.txt").read_text()

    def pid(self):
        """The game's process: the child of the pane's shell."""
        shell = self.tmux("display-message", "-p", "-t", "game", "#{pane_pid}").strip()
        out = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout.split()
        if len(out) != 1:
            raise AssertionError(f"expected one game process under the pane's shell, found {out}")
        return int(out[0])

    def tty(self):
        return self.tmux("display-message", "-p", "-t", "game", "#{pane_tty}").strip()

    def stty_now(self):
        """The terminal's settings as they stand, read from outside the game."""
        return subprocess.run(["stty", "-F", self.tty(), "-a"], check=True, capture_output=True,
                              text=True).stdout

    def output(self):
        """Every byte the pane has received so far (with record=True)."""
        return self.output_path.read_bytes() if self.output_path.exists() else b""

    # ---- playing ----

    def score(self, cells=None):
        """The score on the status line, or None while it is not shown."""
        cells = cells or self.cells()
        found = re.search(r"SCORE =\s+(\d+)", cells[2] if len(cells) > 2 else "")
        return int(found.group(1)) if found else None

    def steer(self, target, timeout=40.0):
        """Steers the zigzo of a game that has just started, reading the screen as a player would,
        until the score reaches `target`. True then (the zigzo still running); False when it crashed
        first. The player is steering.Steering."""
        cells = self.wait_for(TRAIL, view=self.cells).split("\n")
        heads = [(r, c) for r in FIELD_ROWS for c in FIELD_COLUMNS if at(cells, r, c) == TRAIL]
        if len(heads) != 1:
            raise AssertionError(f"expected the head alone on the field, found {heads}")
        steering = Steering(heads[0])
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            cells = self.cells()
            if any("PRESS SPACE" in row for row in cells):
                return False
            if (self.score(cells) or 0) >= target:
                return True
            key = steering.next_key(cells)
            if key:
                self.send(key)
            time.sleep(0.015)
        raise AssertionError("the steered game took too long")

    def play_until(self, score=21, attempts=4):
        """Starts Classic games from the title and steers each until one reaches `score`; returns with
        that game still running. A game that crashes first is played out to the title again."""
        for _ in range(attempts):
            self.wait_for("Press either C or L", view=self.cells)
            self.send("C")
            self.wait_for("THE ZIGZO GAME", view=self.cells)
            if self.steer(score):
                return
            self.wait_for("PRESS SPACE", view=self.cells)
            self.send(" ")
            shown = self.wait_for_any(["Please enter your name:", "High Scores - Levels", "*** ERROR ***"],
                                      view=self.cells)
            if "*** ERROR ***" in shown:
                raise AssertionError("the game ended on the error screen:\n" + shown)
            if "Please enter your name:" in shown:
                self.send("EARLY")
                self.press("Enter")
                self.wait_for("High Scores - Levels", view=self.cells)
            self.send(" ")  # the tables; on to the title for another try
        raise AssertionError(f"no game of {attempts} reached a score of {score}")

    def play_to_name_prompt(self, score=21, attempts=4):
        """Plays a Classic game that scores at least `score` (above the 20 of default tables) and
        crashes it; returns its score once the name prompt shows."""
        self.play_until(score, attempts)
        self.crash()
        reached = self.score(self.wait_for("PRESS SPACE", view=self.cells).split("\n"))
        self.send(" ")
        shown = self.wait_for_any(["Please enter your name:", "High Scores - Levels", "*** ERROR ***"],
                                  view=self.cells)
        if "Please enter your name:" not in shown:
            raise AssertionError(f"a score of {reached} brought no name prompt:\n" + shown)
        return reached

    def crash(self):
        """Keys that do not steer still step at once: straight on into whatever is ahead."""
        self.send("a" * 45)

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)
        shutil.rmtree(self.socket_dir, ignore_errors=True)


class GameTest(unittest.TestCase):
    """A test case on a TmuxGame in self.game."""

    def assert_terminal_given_back(self, status=0):
        """The game ended with `status` and left the terminal as it found it: the same settings, the
        shell's own screen and the cursor shown."""
        self.assertEqual(self.game.wait_for_exit(), status)
        self.assertEqual(self.game.stty("before"), self.game.stty("after"), "the terminal's settings changed")
        shown = "\n".join(self.game.screen())
        self.assertIn(MARKER, shown, "the shell's screen did not come back")
        self.assertNotIn("Zigzo", shown, "the game's screen stayed behind")
        cursor = self.game.tmux("display-message", "-p", "-t", "game", "#{cursor_flag}").strip()
        self.assertEqual(cursor, "1", "the cursor is hidden")

    def quit_through_the_closing_screen(self):
        """From the title: Q, then Enter on the closing screen; the terminal must come back."""
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.send("Q")
        self.game.wait_for("Press enter to finish", view=self.game.cells)
        self.game.press("Enter")
        self.assert_terminal_given_back()
