#!/usr/bin/env python3
"""Recordings written as the game goes, and read with a bounded cost: the real zigzo in tmux killed
or hung up in the middle of a game leaves a recording that replays to there; a recording is read
while it grows; what a text editor puts before the header is taken; what is not a regular file, or
is far too big for what it claims, is one line and status 1 at once.

Usage: recordings_test.py BINARY SCORE_FILE [unittest names...]
"""
import base64
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from recording_text import varint
from tmux_game import GameTest, TmuxGame

BINARY = SCORE_FILE = None


def check(file, binary=None, timeout=30):
    return subprocess.run([binary or BINARY, "--replay", str(file), "--check"], capture_output=True, text=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)


def b64(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def with_check(header, data):
    """Format 2's body: the bytes and the CRC-32 of the header line and them."""
    return header + "\n" + b64(data + zlib.crc32(data, zlib.crc32(header.encode())).to_bytes(4, "little")) + "\n"


def process_gone(pid, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.05)
    return False


class Recordings(GameTest):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zigzo-e2e-recordings-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def start(self, name, *args):
        self.game = TmuxGame(BINARY, name, score_file=SCORE_FILE, args=args)
        self.addCleanup(self.game.close)

    def first_game_then_into_a_second(self):
        """A Classic game with a high score and its name, then a second game under way: its score."""
        score = self.game.play_to_name_prompt()
        self.game.send("FIRST")
        self.game.press("Enter")
        self.game.wait_for("High Scores - Levels", view=self.game.cells)
        time.sleep(1.5)  # a look at the tables, long enough for the replay's to be seen
        self.game.send(" ")
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.send("C")
        self.game.wait_for("THE ZIGZO GAME", view=self.game.cells)
        self.game.send("X")
        time.sleep(1.5)  # the second game under way, past the last flush
        return score

    def assert_replays_to_the_first_game(self, file, score):
        done = check(file)
        self.assertEqual((done.returncode, done.stderr), (0, ""), done.stdout)
        self.assertTrue(done.stdout.startswith(f"{file}: Classic, final score {score}; the recording ran to its end"),
                        done.stdout)
        # Checked under a file-size limit: the first game's save, which went through, goes through
        # again in the replay's scratch copy.
        limited = subprocess.run(["sh", "-c", 'ulimit -S -f 0 && exec "$0" --replay "$1" --check', BINARY, file],
                                 capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)
        self.assertEqual((limited.returncode, limited.stderr, limited.stdout), (0, "", done.stdout))
        # And played back at its pace in the terminal, to where it stops.
        replay = TmuxGame(BINARY, "replay-of-what-is-left", score_file=SCORE_FILE,
                          args=("--replay", str(file), "--speed", "2"))
        self.addCleanup(replay.close)
        replay.wait_for("FIRST", timeout=60, view=replay.cells)
        self.assertEqual(replay.wait_for_exit(60), 0)
        self.assertEqual(replay.dir.joinpath("stderr.txt").read_text(), "")

    def test_a_kill_in_the_middle_of_a_game_leaves_a_recording_that_replays_to_there(self):
        file = os.path.join(self.folder, "game.zigzo")
        self.start("killed", "--record", file)
        score = self.first_game_then_into_a_second()
        # Read while it grows, by another process: the first game is there.
        done = check(file)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(f"Classic, final score {score}", done.stdout)
        pid = self.game.pid()
        os.kill(pid, signal.SIGKILL)
        self.assertTrue(process_gone(pid))
        self.assert_replays_to_the_first_game(file, score)
        self.assertEqual(os.listdir(self.folder), ["game.zigzo"], "no part file left beside it")

    def test_a_hangup_of_the_terminal_keeps_the_sessions_recording(self):
        replays = os.path.join(self.folder, "replays")
        self.start("hungup", "--replays", replays)
        score = self.first_game_then_into_a_second()
        pid = self.game.pid()
        self.game.tmux("kill-server")  # the terminal's window closed: its pty hangs up
        self.assertTrue(process_gone(pid))
        last = os.path.join(replays, "last.zigzo")
        self.assertTrue(os.path.exists(last), os.listdir(replays) if os.path.isdir(replays) else "no replays/")
        self.assert_replays_to_the_first_game(last, score)

    def a_short_recording(self):
        """A session of the menu and Q, recorded: its text."""
        file = os.path.join(self.folder, "menu.zigzo")
        self.start("menu", "--record", file)
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.send("Q")
        self.game.wait_for("Press enter to finish", view=self.game.cells)
        self.game.press("Enter")
        self.assertEqual(self.game.wait_for_exit(), 0)
        with open(file, newline="") as f:
            return f.read()

    def test_a_byte_order_mark_or_blank_lines_before_the_header_are_taken(self):
        text = self.a_short_recording()
        for name, copy in {"bom": "\ufeff" + text, "blank": "\n\r\n  \n" + text,
                           "both": "\ufeff\r\n" + text.replace("\n", "\r\n")}.items():
            path = os.path.join(self.folder, name + ".zigzo")
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(copy)
            done = check(path)
            self.assertEqual((done.returncode, done.stderr), (0, ""), name)
            self.assertEqual(done.stdout, f"{path}: no game ended; the recording ran to its end\n", name)

    def test_a_damaged_escape_in_a_saved_link_is_one_line_saying_so(self):
        text = self.a_short_recording()
        path = os.path.join(self.folder, "link.txt")
        with open(path, "w") as f:
            f.write("http://127.0.0.1:8000/#replay=" + text.replace(" ", "%20").replace("\n", "%0A")[:-3] + "%E0%A4%A\n")
        done = check(path)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, f"zigzo: {path}: the link is damaged (an escape that does not decode)\n")

    def test_what_is_not_a_regular_file_is_one_line_and_status_1(self):
        fifo = os.path.join(self.folder, "fifo.zigzo")
        os.mkfifo(fifo)
        loop = os.path.join(self.folder, "loop.zigzo")
        os.symlink(loop, loop)
        binaries = [BINARY]
        window = os.path.join(os.path.dirname(BINARY), "zigzo-window")
        if os.path.exists(window):
            binaries.append(window)
        cases = {fifo: "not a regular file", "/dev/zero": "not a regular file", self.folder: "a folder",
                 loop: "cannot read it: Too many levels of symbolic links"}
        for binary in binaries:
            for path, words in cases.items():
                with self.subTest(binary=os.path.basename(binary), path=path):
                    done = check(path, binary, timeout=10)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                    self.assertIn(words, done.stderr)
                    self.assertEqual(done.stdout, "")

    def test_a_file_the_player_may_not_read_names_the_systems_reason(self):
        path = os.path.join(self.folder, "private.zigzo")
        with open(path, "w") as f:
            f.write("zigzo-replay 3 4.03 2026-12-24\n")
        os.chmod(path, 0)
        command = [BINARY, "--replay", path, "--check"]
        if os.geteuid() == 0:  # root, whom no permission stops: as nobody, who may pass the folder
            os.chmod(self.folder, 0o755)
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *command]
        done = subprocess.run(command, capture_output=True, text=True, timeout=10, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, f"zigzo: {path}: cannot read it: Permission denied\n")

    def test_a_few_bytes_claiming_days_of_answers_and_a_huge_header_are_refused_at_once(self):
        header = "zigzo-replay 2 4.03 none 2026-12-24 -"
        files = {
            # 2^25 answers, no tables, one run of them all: 58 bytes with a good check sum.
            "claim": with_check(header, varint(1 << 25) + varint(0) + varint((1 << 25) * 32)),
            "header": "zigzo-replay 2 " + " " * (4 << 20) + "\n",
        }
        big = os.path.join(self.folder, "big.zigzo")
        with open(big, "wb") as f:
            f.truncate(100 << 20)  # 100 MB of nothing
        for name, text in files.items():
            path = os.path.join(self.folder, name + ".zigzo")
            with open(path, "w") as f:
                f.write(text)
        for path, words in ((os.path.join(self.folder, "claim.zigzo"), "more answers than its length can hold"),
                            (os.path.join(self.folder, "header.zigzo"), "too long"),
                            (big, "too long")):
            with self.subTest(path=path):
                done = check(path, timeout=20)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertIn(words, done.stderr)


if __name__ == "__main__":
    BINARY, SCORE_FILE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
