"""Drives the real zigzo binary in a tmux pane, as a player at a terminal would.

Each TmuxGame has its own tmux server (-L socket) and its own working directory, so tests can run
side by side. The pane runs a small shell script that records `stty -a` before and after the game
and the game's exit status, and prints a marker line first, so a test can see that the terminal's
contents come back when the game ends.
"""
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

MARKER = "zigzo-e2e: the screen of the shell"


class TmuxGame:
    def __init__(self, binary, name, score_file=None, columns=80, rows=25):
        self.binary = os.path.abspath(binary)
        self.socket = f"zigzo-e2e-{name}-{os.getpid()}"
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix=f"zigzo-e2e-{name}-"))
        if score_file is not None:
            shutil.copyfile(score_file, self.dir / "ZIGZO4.HST")
        script = self.dir / "run.sh"
        script.write_text(
            "stty -a > stty-before.txt\n"
            f"echo '{MARKER}'\n"
            f"'{self.binary}' 2> stderr.txt\n"
            "echo $? > status.txt\n"
            "stty -a > stty-after.txt\n"
            "sleep 600\n")
        self.tmux("new-session", "-d", "-s", "game", "-x", str(columns), "-y", str(rows),
                  "-c", str(self.dir), f"sh {script}")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args], check=True,
                              capture_output=True, text=True).stdout

    def screen(self):
        """The pane's text, one string per row."""
        return self.tmux("capture-pane", "-p", "-t", "game").split("\n")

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

    def press(self, key):
        """A named key: Enter, Escape, C-c, BSpace, Left, ..."""
        self.tmux("send-keys", "-t", "game", key)

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", "game", "-x", str(columns), "-y", str(rows))

    def wait_for(self, text, timeout=10.0, view=None):
        view = view or self.screen
        deadline = time.monotonic() + timeout
        while True:
            shown = "\n".join(view())
            if text in shown:
                return shown
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} never showed; the pane shows:\n{shown}")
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

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)
