#!/usr/bin/env python3
"""Reliability of the real zigzo binary in tmux: saves that meet real faults (a full disk, a signal
in the middle of the save, a read-only file, a folder or a FIFO in its place, a folder we may not
write), a terminal flooded with bytes and escape sequences, tiny sizes, and the terminal given back
on every way out. Every case checks the bytes the game sent to the terminal: only the escape
sequences the backend knows, no other control byte, and the terminal handed back at the end.

Usage: reliability_test.py BINARY SCORE_FILE [unittest names...]
"""
import os
import pathlib
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from steering import TRAIL
from tmux_game import MARKER, GameTest, TmuxGame

BINARY = SCORE_FILE = None
HERE = os.path.dirname(os.path.abspath(__file__))
YEAR = time.strftime("%Y")

# Everything the terminal backend sends: cursor moves, colours, clearing, the cursor shown or hidden,
# the alternate screen and automatic wrap switched.
KNOWN_SEQUENCE = re.compile(rb"\x1b\[(?:\d+;\d+H|\d*[ABCD]|[0-9;]*m|2J|\?(?:25|1049|7)[hl])")
ENTER = b"\x1b[?1049h"
LEAVE = b"\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"
NOTICE_CLEAR = b"\x1b[0m\x1b[2J"  # the notice of a terminal too small: default colours, cleared

# Code page 437 glyphs of the control codes, as the screen shows them.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

AS_NOBODY = "setpriv --reuid=65534 --regid=65534 --clear-groups"


def table_file(year, levels, classic):
    """The bytes of a score file: (name, score) pairs, six per table."""
    lines = [f" {year} "]
    for name, score in levels + classic:
        lines += [name, f" {score} "]
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


OLD_LEVELS = [(f"LEVELS {rank} (2020)", 320 - 40 * rank) for rank in range(1, 7)]
OLD_CLASSIC = [(f"OLD {rank} (2020)", 20) for rank in range(1, 7)]
OLD_FILE = table_file(2020, OLD_LEVELS, OLD_CLASSIC)


def new_file(name, score):
    """The old file after a Classic result of `score` for `name`, entered as the game enters it:
    below every entry that scores as much, the entries under it one rank down, the old rank 6 out."""
    table = list(OLD_CLASSIC)
    rank = next((i for i, entry in enumerate(table) if entry[1] < score), len(table))
    table.insert(rank, (f"{name} ({YEAR})", score))
    return table_file(YEAR, OLD_LEVELS, table[:6])


def flood(seed, size, without=b""):
    """Random bytes and escape sequences, whole and cut short, none of the bytes `without`, never
    Ctrl+C or Ctrl+Z (the break and the suspend key)."""
    rng = random.Random(seed)
    sequences = [b"\x1b[A", b"\x1b[1;5D", b"\x1bOP", b"\x1b[24~", b"\x1b[200~", b"\x1b[201~",
                 b"\x1b]0;title\x07", b"\x1b]52;c;QUJD\x1b\\", b"\x1bP1$r\x1b\\", b"\x1b[6n", b"\x1b[?1049l",
                 b"\x1b[2J", b"\x1bc", b"\x1b[?25h", b"\x1b[<0;1;1M", b"\x1b[M !!", b"\x9b31m", b"\xc2\x9b",
                 "☺░█é".encode(), b"\x1b", b"\x1b[", b"\x1bO", b"\x1b[99999999999999999999X", b"\x1b[?1;2c",
                 b"\x00", b"\x7f", b"\x08", b"\t"]
    data = bytearray()
    while len(data) < size:
        if rng.random() < 0.3:
            data += rng.choice(sequences)
        else:
            data += bytes(rng.randrange(256) for _ in range(rng.randint(1, 12)))
    banned = set(without) | {0x03, 0x1a}
    data = bytes(b for b in data if b not in banned)
    while 0x0d in banned and b"\x1bOM" in data:  # the keypad's Enter too
        data = data.replace(b"\x1bOM", b"")
    return data[:size]


def fill_a_small_file_system(test, disk):
    """A 64 KiB tmpfs mounted at `disk` (the test skipped where it cannot be), holding the old tables
    and a filler that takes every block left."""
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,nr_inodes=64", "tmpfs", str(disk)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        test.skipTest(f"cannot mount a small file system here: {mounted.stderr.strip()}")
    test.addCleanup(subprocess.run, ["umount", "-l", str(disk)], capture_output=True)
    (disk / "ZIGZO4.HST").write_bytes(OLD_FILE)
    filler = os.open(disk / "filler", os.O_WRONLY | os.O_CREAT)
    try:
        while os.write(filler, b"\0" * 512):  # until every block is taken
            pass
    except OSError:
        pass
    os.close(filler)


class Reliability(GameTest):
    score_file = None  # bytes of the high-score file the game starts with, or None for none
    options = {}       # TmuxGame options by test name

    def setUp(self):
        name = self._testMethodName
        self.game = TmuxGame(BINARY, name, record=True, **self.options.get(name, {}))
        self.addCleanup(self.game.close)
        if self.score_file is not None:
            self.game.score_path.write_bytes(self.score_file)

    # ---- what every case checks ----

    def assert_clean_output(self, given_back=True):
        """From taking the terminal over, the game sent only known escape sequences, printable ASCII
        and well-formed UTF-8 without C1 controls, and (unless killed) ended by giving the terminal
        back."""
        data = self.game.output()
        start = data.find(ENTER)
        self.assertGreaterEqual(start, 0, "the game never took the terminal over")
        if given_back:
            end = data.rfind(LEAVE)
            self.assertGreater(end, start, "the game did not give the terminal back")
            sent = data[start:end + len(LEAVE)]
        else:
            sent = data[start:]
        text = bytearray()
        at = 0
        while at < len(sent):
            if sent[at] == 0x1b:
                known = KNOWN_SEQUENCE.match(sent, at)
                self.assertIsNotNone(known, f"unknown escape sequence {sent[at:at + 16]!r} at byte {at}")
                at = known.end()
                continue
            self.assertTrue(sent[at] >= 0x20 and sent[at] != 0x7f,
                            f"control byte {sent[at]:#04x} at byte {at}: {sent[max(0, at - 16):at + 16]!r}")
            text.append(sent[at])
            at += 1
        decoded = text.decode("utf-8")  # raises on malformed UTF-8
        c1 = [hex(ord(c)) for c in decoded if 0x80 <= ord(c) <= 0x9f]
        self.assertEqual(c1, [], "C1 control characters sent")

    def assert_terminal_given_back(self, status=0):
        super().assert_terminal_given_back(status)
        self.assertEqual((self.game.dir / "stderr.txt").read_text(), "", "the game wrote to stderr")
        self.assert_clean_output()

    def assert_well_formed_score_file(self):
        data = self.game.score_path.read_bytes()
        lines = data.split(b"\r\n")
        self.assertEqual(len(lines), 26, f"not 25 lines ended by CR LF: {data!r}")
        self.assertEqual(lines[-1], b"", "bytes after the last line")
        for number, line in enumerate(lines[:25], 1):
            self.assertNotIn(b"\r", line, f"line {number}")
            self.assertNotIn(b"\n", line, f"line {number}")
            self.assertNotIn(b"\x1a", line, f"line {number}")
            if number % 2 == 1:
                self.assertRegex(line, rb"^ \d+ $", f"line {number} is not a number")
            else:
                self.assertNotIn(b",", line, f"line {number}")
        return lines

    def assert_only_the_score_file(self, folder=None):
        folder = folder or self.game.data
        names = sorted(os.listdir(folder))
        if folder == self.game.dir:
            names = [n for n in names if n not in ("run.sh", "go", "output.bin", "stderr.txt", "status.txt")
                     and not n.startswith("stty-")]
        self.assertEqual(names, ["ZIGZO4.HST"])

    # ---- steps ----

    def crash_upwards(self):
        """A Classic game straight up into the wall: at most 14 steps, never a high score."""
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.send("C")
        self.game.wait_for("THE ZIGZO GAME", view=self.game.cells)
        self.game.send("'")
        self.game.crash()
        self.game.wait_for("PRESS SPACE", view=self.game.cells)
        self.game.send(" ")

    def error_screen(self, failure, location):
        shown = self.game.wait_for("Press SPACE to play, Q to quit", view=self.game.cells)
        self.assertIn(" *** ERROR ***", shown)
        self.assertIn(f" ERR  {failure}  --- ERL  {location}", shown)
        return shown

    def start_over_and_quit(self):
        """SPACE on the error screen: a new title; then Q through the closing screen."""
        self.game.send(" ")
        self.quit_through_the_closing_screen()


class SaveFaults(Reliability):
    """A qualifying game whose save meets a fault: the old file stays byte for byte, the player sees
    the error screen with the codes, SPACE plays on."""
    score_file = OLD_FILE
    options = {
        "test_a_file_size_limit_is_a_full_disk": {"data": "data", "before": "ulimit -f 0"},
        "test_a_full_file_system": {"data": "disk", "hold": True},
        # As root, whom no permission stops, the game runs as nobody.
        "test_a_folder_we_may_not_write": {"data": "data", "wrapper": AS_NOBODY if os.geteuid() == 0 else ""},
    }

    def save_fails(self, failure, location=5000, folder=None):
        self.game.play_to_name_prompt()
        self.game.send("NEW")
        self.game.press("Enter")
        self.error_screen(failure, location)
        self.assertEqual(self.game.score_path.read_bytes(), OLD_FILE, "the old tables changed")
        self.assert_only_the_score_file(folder)
        self.start_over_and_quit()

    def test_a_file_size_limit_is_a_full_disk(self):
        self.save_fails(61)

    def test_a_full_file_system(self):
        disk = self.game.data
        fill_a_small_file_system(self, disk)
        self.game.go()
        self.game.play_to_name_prompt()
        self.game.send("NEW")
        self.game.press("Enter")
        self.error_screen(61, 5000)
        self.assertEqual((disk / "ZIGZO4.HST").read_bytes(), OLD_FILE, "the old tables changed")
        self.assertEqual(sorted(os.listdir(disk)), ["ZIGZO4.HST", "filler"])
        self.start_over_and_quit()

    def test_a_read_only_file_keeps_its_scores(self):
        self.game.score_path.chmod(0o444)
        self.save_fails(75)

    def test_a_folder_we_may_not_write(self):
        if os.geteuid() == 0 and shutil.which("setpriv") is None:
            self.skipTest("setpriv (util-linux) is missing: cannot run the game as another user than root")
        # The game runs in a folder it may read but not write; the file itself is open to all. The
        # save writes the file over where it stands: the same file, the new tables, nothing beside.
        self.game.score_path.chmod(0o666)
        self.game.dir.chmod(0o755)
        self.game.data.chmod(0o555)
        self.addCleanup(self.game.data.chmod, 0o755)  # so that the folder can go
        inode = self.game.score_path.stat().st_ino
        score = self.game.play_to_name_prompt()
        self.game.send("NEW")
        self.game.press("Enter")
        self.game.wait_for("High Scores - Classic", view=self.game.cells)
        self.assertEqual(self.game.score_path.read_bytes(), new_file("NEW", score))
        self.assertEqual(self.game.score_path.stat().st_ino, inode)
        self.assert_only_the_score_file()
        self.game.send(" ")
        self.quit_through_the_closing_screen()


class SaveFaultsReplayed(Reliability):
    """A session whose save or load met a real fault, recorded: the recording is written (under a
    file-size limit too), --check passes, and the replay reaches the same error screen, though the
    replay's scratch copy of the tables meets no fault."""
    score_file = OLD_FILE
    options = {
        # The soft limit only: the hard one is the limit the recording itself may be written under.
        "test_a_file_size_limit_in_the_save": {"data": "data", "before": "ulimit -S -f 0"},
        "test_a_full_file_system_in_the_save": {"data": "disk", "hold": True},
        "test_a_read_only_file_in_the_save": {"data": "data"},
        "test_a_folder_in_the_files_place_at_the_load": {"data": "data"},
    }

    def setUp(self):
        name = self._testMethodName
        # Beside the game's folder, so that the fault of the tables' folder is not the recording's.
        folder = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-e2e-recorded-fault-"))
        self.addCleanup(shutil.rmtree, folder, True)
        self.recording = folder / "session.zigzo"
        self.game = TmuxGame(BINARY, name, record=True, args=("--record", str(self.recording)),
                             **self.options.get(name, {}))
        self.addCleanup(self.game.close)
        if self.score_file is not None:
            self.game.score_path.write_bytes(self.score_file)

    def a_save_that_fails(self, failure, location):
        score = self.game.play_to_name_prompt()
        self.game.send("NEW")
        self.game.press("Enter")
        self.error_screen(failure, location)
        self.assertEqual(self.game.score_path.read_bytes(), OLD_FILE, "the old tables changed")
        time.sleep(2)  # long enough for the replay's error screen to be seen
        self.start_over_and_quit()
        return f"Classic, final score {score}"

    def replays_to_the_same_error_screen(self, game, failure, location):
        recording = self.recording
        self.assertTrue(recording.exists(), "no recording was written")
        done = subprocess.run([BINARY, "--replay", str(recording), "--check"], capture_output=True, text=True,
                              timeout=60, stdin=subprocess.DEVNULL)
        self.assertEqual((done.returncode, done.stderr), (0, ""), done.stdout)
        self.assertRegex(done.stdout, "^" + re.escape(f"{recording}: ") + game + "; the recording ran to its end")
        replay = TmuxGame(BINARY, "replay-of-" + self._testMethodName, args=("--replay", str(recording), "--speed", "2"))
        self.addCleanup(replay.close)
        shown = replay.wait_for("Press SPACE to play, Q to quit", timeout=60, view=replay.cells)
        self.assertIn(f" ERR  {failure}  --- ERL  {location}", shown)
        self.assertEqual(replay.wait_for_exit(60), 0)
        self.assertEqual(replay.dir.joinpath("stderr.txt").read_text(), "")

    def test_a_file_size_limit_in_the_save(self):
        game = self.a_save_that_fails(61, 5000)
        self.replays_to_the_same_error_screen(game, 61, 5000)

    def test_a_full_file_system_in_the_save(self):
        disk = self.game.data
        fill_a_small_file_system(self, disk)
        self.game.go()
        game = self.a_save_that_fails(61, 5000)
        self.replays_to_the_same_error_screen(game, 61, 5000)

    def test_a_read_only_file_in_the_save(self):
        self.game.score_path.chmod(0o444)
        game = self.a_save_that_fails(75, 5000)
        self.replays_to_the_same_error_screen(game, 75, 5000)

    def test_a_folder_in_the_files_place_at_the_load(self):
        self.game.score_path.unlink()
        self.game.score_path.mkdir()
        self.crash_upwards()
        self.error_screen(75, 5100)
        time.sleep(2)
        self.start_over_and_quit()
        self.replays_to_the_same_error_screen(r"Classic, final score \d+", 75, 5100)


class LinksInASharedFolder(Reliability):
    """A scores folder that players of one machine share (mode 1777, as /tmp): while the player types
    a name, what is in the file's place changes. The save follows only a link of the player's or
    root's, and never replaces what does not read as a score file."""
    score_file = OLD_FILE
    options = {
        "test_another_users_link_to_a_file_of_the_players": {"data": "shared"},
        "test_a_file_that_is_no_score_file_at_the_save": {"data": "shared"},
        "test_roots_link_is_followed": {"data": "shared", "wrapper": AS_NOBODY},
    }

    def setUp(self):
        if self._testMethodName != "test_a_file_that_is_no_score_file_at_the_save" and os.geteuid() != 0:
            self.skipTest("only root can make a link of another user or run the game as one")
        if self._testMethodName == "test_roots_link_is_followed" and shutil.which("setpriv") is None:
            self.skipTest("setpriv (util-linux) is missing: cannot run the game as another user than root")
        super().setUp()
        self.game.dir.chmod(0o755)
        self.game.data.chmod(0o1777)
        self.mine = self.game.dir / "mine.txt"  # a file of the player's, outside the shared folder
        self.mine.write_bytes(b"the player's own notes\n")

    def plant_link_at_the_name_prompt(self, target, owner=None):
        """Plays to the name prompt, then puts a link to `target` in the file's place (owned by `owner`,
        as that user would make it) and enters a name. Returns the score."""
        score = self.game.play_to_name_prompt()
        self.game.score_path.unlink()
        self.game.score_path.symlink_to(target)
        if owner is not None:
            os.lchown(self.game.score_path, owner, owner)
        self.game.send("NEW")
        self.game.press("Enter")
        return score

    def test_another_users_link_to_a_file_of_the_players(self):
        self.plant_link_at_the_name_prompt(self.mine, owner=65534)
        self.error_screen(75, 5000)
        self.assertEqual(self.mine.read_bytes(), b"the player's own notes\n", "the save went through the link")
        self.assertTrue(self.game.score_path.is_symlink())
        self.assert_only_the_score_file()
        self.start_over_and_quit()

    def test_a_file_that_is_no_score_file_at_the_save(self):
        # The player's own link is followed, but what it leads to is no score file: left as it is.
        self.plant_link_at_the_name_prompt(self.mine)
        self.error_screen(62, 5130)
        self.assertEqual(self.mine.read_bytes(), b"the player's own notes\n", "a file of other bytes was replaced")
        self.assertTrue(self.game.score_path.is_symlink())
        self.assert_only_the_score_file()
        self.start_over_and_quit()

    def test_roots_link_is_followed(self):
        # The game runs as nobody; root's link leads to the tables in a folder of nobody's.
        tables = self.game.dir / "tables"
        tables.mkdir()
        (tables / "ZIGZO4.HST").write_bytes(OLD_FILE)
        for path in (tables, tables / "ZIGZO4.HST"):
            os.chown(path, 65534, 65534)
        score = self.plant_link_at_the_name_prompt(tables / "ZIGZO4.HST")
        self.game.wait_for("High Scores - Classic", view=self.game.cells)
        self.assertEqual((tables / "ZIGZO4.HST").read_bytes(), new_file("NEW", score))
        self.assertTrue(self.game.score_path.is_symlink())
        self.assert_only_the_score_file(tables)
        self.game.send(" ")
        self.quit_through_the_closing_screen()


def classic_entries(data):
    """The Classic table of a score file's bytes: (name, score) by rank."""
    lines = data.decode("latin-1").split("\r\n")
    return [(lines[13 + 2 * rank], int(lines[14 + 2 * rank])) for rank in range(6)]


class GamesAtOnce(Reliability):
    """Several games in one folder (terminals of one player, a shared scores folder) reach the name
    prompt together and are released at once: every entry is kept, none overwrites another, and each
    game's tables screen shows the tables as it saved them."""
    score_file = OLD_FILE

    def games_at_once(self, count):
        shared = self.game.dir / "shared"
        shared.mkdir()
        (shared / "ZIGZO4.HST").write_bytes(OLD_FILE)
        games = []
        for number in range(count):
            games.append(TmuxGame(BINARY, f"{self._testMethodName}-{number}", data=str(shared)))
            self.addCleanup(games[-1].close)
        scores = [None] * count

        def to_the_prompt(number):
            scores[number] = games[number].play_to_name_prompt()
        run_together(to_the_prompt, count)
        for number, game in enumerate(games):
            game.send(f"P{number}")
        gate = threading.Barrier(count)

        def release(number):
            gate.wait()
            games[number].press("Enter")
        run_together(release, count)
        shown = [game.wait_for("High Scores - Classic", view=game.cells).split("\n") for game in games]

        # Every result beats the old 20s, and there are no more of them than ranks: all are there.
        entries = classic_entries((shared / "ZIGZO4.HST").read_bytes())
        wanted = sorted(((f"P{n} ({YEAR})", score) for n, score in enumerate(scores)), key=lambda e: -e[1])
        wanted += OLD_CLASSIC[:6 - count]
        self.assertEqual(sorted(entries, key=lambda e: (-e[1], e[0])), sorted(wanted, key=lambda e: (-e[1], e[0])))
        self.assertEqual([score for _, score in entries], sorted((s for _, s in entries), reverse=True))
        for number, rows in enumerate(shown):
            self.assertTrue(any(f"P{number} ({YEAR})" in row for row in rows[12:18]), "\n".join(rows))
        # The last to save shows them all.
        self.assertTrue(any(all(f"P{n} ({YEAR})" in "\n".join(rows[12:18]) for n in range(count)) for rows in shown))
        self.assertEqual(sorted(os.listdir(shared)), ["ZIGZO4.HST"])
        for game in games:
            game.send(" ")
            game.wait_for("Press either C or L", view=game.cells)
            game.press("C-c")
            self.assertEqual(game.wait_for_exit(), 0)

    def test_two_games_at_once(self):
        self.games_at_once(2)

    def test_six_games_at_once(self):
        self.games_at_once(6)

    def test_a_save_removes_the_leftovers_of_killed_saves(self):
        """What a SIGKILL in the middle of a save leaves goes with the next save, and nothing else."""
        data = self.game.data
        for name in (".ZIGZO4.HST.k1ll3d00", ".ZIGZO4.HST.zzzzzzzz"):
            (data / name).write_bytes(OLD_FILE[:100])
        kept = [".ZIGZO4.HST.lock", ".ZIGZO4.HST.ABCDEFGH", ".ZIGZO4.HST.toolong00", "notes.txt"]
        for name in kept:
            (data / name).write_bytes(b"not the game's")
        (data / ".ZIGZO4.HST.folder00").mkdir()
        (data / ".ZIGZO4.HST.linked00").symlink_to("notes.txt")
        kept += [".ZIGZO4.HST.folder00", ".ZIGZO4.HST.linked00"]
        score = self.game.play_to_name_prompt()
        self.game.send("NEW")
        self.game.press("Enter")
        self.game.wait_for("High Scores - Classic", view=self.game.cells)
        self.assertEqual(self.game.score_path.read_bytes(), new_file("NEW", score))
        left = [n for n in os.listdir(data) if n.startswith(".ZIGZO4.HST.") or n == "notes.txt"]
        self.assertEqual(sorted(left), sorted(kept))
        self.game.send(" ")
        self.quit_through_the_closing_screen()


def run_together(step, count):
    """step(0) ... step(count - 1), each in its own thread; fails with the first failure."""
    failures = []

    def guarded(number):
        try:
            step(number)
        except BaseException as failure:  # noqa: B902 - passed on below
            failures.append(failure)
    threads = [threading.Thread(target=guarded, args=(n,)) for n in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise failures[0]


class NotAFile(Reliability):
    """Something else where the file should be: the end of the game reports it at once."""

    def end_with(self, failure, location):
        self.crash_upwards()
        self.error_screen(failure, location)
        self.start_over_and_quit()

    def test_a_folder_where_the_file_should_be(self):
        self.game.score_path.mkdir()
        self.end_with(75, 5100)
        self.assertTrue(self.game.score_path.is_dir())

    def test_a_fifo_where_the_file_should_be(self):
        os.mkfifo(self.game.score_path)
        self.end_with(75, 5100)  # at once: nobody ever writes into the FIFO


# A signal in the middle of a qualifying game's save: (the point, the signal, the file expected).
SIGNAL_CASES = {
    "sigkill_before_the_first_write": ("write:1", "KILL", "old"),
    "sigkill_halfway_through_the_writes": ("write:13", "KILL", "old"),
    "sigkill_before_the_flush": ("fsync", "KILL", "old"),
    "sigkill_before_the_rename": ("rename", "KILL", "old"),
    "sigkill_after_the_rename": ("renamed", "KILL", "new"),
    "sighup_halfway_through_the_writes": ("write:13", "HUP", "new"),
    "sigterm_before_the_rename": ("rename", "TERM", "new"),
}


class SignalsInTheSave(Reliability):
    """The save is held at one of its steps by gdb while the signal is sent. SIGKILL leaves the old
    file or, once the rename is done, the new one, never a mix; a signal the game handles lets the
    save finish and ends the program with the terminal given back."""
    score_file = OLD_FILE

    def signal_in_the_save(self, point, signal_name, expected):
        if shutil.which("gdb") is None:
            self.skipTest("gdb is missing: cannot hold the save at one step")
        score = self.game.play_to_name_prompt()
        pid = self.game.pid()
        gdb = subprocess.Popen(["gdb", "-p", str(pid), "-batch", "-nx", "-x", os.path.join(HERE, "stop_save.py")],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, env={**os.environ, "ZIGZO_STOP": point, "ZIGZO_SIGNAL": signal_name})
        self.addCleanup(gdb.kill)
        shown = ""
        while "watching" not in shown:  # attached; the game goes on while gdb watches it
            line = gdb.stdout.readline()
            if not line and "ptrace: Operation not permitted" in shown:
                self.skipTest("gdb may not attach to the game here (ptrace is not allowed)")
            self.assertTrue(line, "gdb could not attach:\n" + shown)
            shown += line
        self.game.send("NEW")
        self.game.press("Enter")
        shown += gdb.communicate(timeout=60)[0]
        self.assertIn(f"stopped at {point}", shown)

        if signal_name == "KILL":
            self.assertEqual(self.game.wait_for_exit(), 128 + signal.SIGKILL)
            self.assert_clean_output(given_back=False)
        else:
            self.assert_terminal_given_back()
        want = OLD_FILE if expected == "old" else new_file("NEW", score)
        self.assertEqual(self.game.score_path.read_bytes(), want, f"not the {expected} file")
        # Only a SIGKILL before the rename leaves the unfinished new file behind, beside the old one.
        left = [n for n in os.listdir(self.game.data) if n.startswith(".ZIGZO4.HST.")]
        self.assertEqual(len(left), 1 if signal_name == "KILL" and expected == "old" else 0, left)


for _name, (_point, _signal, _expected) in SIGNAL_CASES.items():
    setattr(SignalsInTheSave, f"test_{_name}",
            lambda self, p=_point, s=_signal, e=_expected: self.signal_in_the_save(p, s, e))


class BadInput(Reliability):
    """Random bytes and escape sequences on every screen, names of control codes, tiny terminals:
    the game plays on, sends nothing unknown, and its file stays well-formed."""
    score_file = OLD_FILE

    def test_a_flood_of_bytes_on_every_screen(self):
        game = self.game
        game.wait_for("Press either C or L", view=game.cells)  # raw mode: no byte acts on the terminal
        game.send_bytes(flood("title", 2000, without=b"CLQ"))
        time.sleep(0.3)
        game.wait_for("Press either C or L", view=game.cells)

        game.play_until(21)
        game.send_bytes(flood("play", 2000, without=b" "))  # every key a step: a crash
        game.wait_for("PRESS SPACE", view=game.cells)
        game.send(" ")

        game.wait_for("Please enter your name:", view=game.cells)
        game.send_bytes(flood("name", 2000, without=b"\r\n"))
        time.sleep(0.3)
        game.wait_for("Please enter your name:", view=game.cells)
        game.press("Enter")
        shown = game.wait_for_any(["High Scores - Levels", "Please enter your name:"], view=game.cells)
        if "High Scores" not in shown:  # the line's first item was empty: asked again
            game.send("X")
            game.press("Enter")
        game.wait_for("High Scores - Classic", view=game.cells)
        game.send_bytes(flood("tables", 2000, without=b" "))
        time.sleep(0.3)
        game.wait_for("High Scores - Classic", view=game.cells)
        lines = self.assert_well_formed_score_file()
        self.assertTrue(lines[13].endswith(f" ({YEAR})".encode()), lines[13])
        game.send(" ")

        # The next game loads that file; its tables show the flooded name first.
        self.crash_upwards()
        shown = game.wait_for("High Scores - Classic", view=game.cells)
        self.assertIn(f" ({YEAR})", shown.split("\n")[12])
        game.send(" ")

        # And the error screen of a game without its file.
        game.score_path.unlink()
        self.crash_upwards()
        self.error_screen(53, 5100)
        game.send_bytes(flood("error", 2000, without=b" Q"))
        time.sleep(0.3)
        self.error_screen(53, 5100)
        game.send("Q")
        self.assert_terminal_given_back()

    def test_a_name_of_255_control_codes(self):
        codes = [c for c in range(32) if c not in (3, 8, 10, 13, 26, 27)]
        typed = bytes(codes[i % len(codes)] for i in range(300))
        self.game.play_to_name_prompt()
        self.game.send_bytes(typed)
        self.game.press("Enter")
        shown = self.game.wait_for("High Scores - Classic", view=self.game.cells).split("\n")
        name = "".join(CONTROL_GLYPHS[c] for c in typed[:16])
        self.assertEqual(shown[12][4:4 + 16 + 7], name + f" ({YEAR})", "the new entry on the tables")
        lines = self.assert_well_formed_score_file()
        self.assertEqual(lines[13], typed[:16] + f" ({YEAR})".encode())
        self.game.send(" ")

        self.crash_upwards()  # read back: tabs are dropped, the other codes stay
        shown = self.game.wait_for("High Scores - Classic", view=self.game.cells).split("\n")
        name = "".join(CONTROL_GLYPHS[c] for c in typed[:16] if c != 9)
        self.assertEqual(shown[12][4:4 + len(name) + 7], name + f" ({YEAR})")
        self.game.send(" ")
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.press("C-c")
        self.assert_terminal_given_back()

    def test_tiny_sizes_in_the_middle_of_a_game(self):
        game = self.game
        game.send("C")
        game.wait_for(TRAIL, view=game.cells)
        time.sleep(0.2)
        before = game.screen()
        for columns, rows in [(39, 24), (1, 1), (10, 3), (80, 22), (40, 24)]:
            game.resize(columns, rows)
            if (columns, rows) == (40, 24):  # one terminal column a cell
                shown = game.wait_for("█" * 40, timeout=5)  # the walls of the redrawn field
                self.assertIn("THE ZIGZO GAME", shown)
                self.assertEqual(shown.split("\n")[5], "█" * 40)
            elif columns >= 20:
                game.wait_for("Zigzo needs", timeout=5)
            else:
                time.sleep(0.3)
        game.resize(80, 25)
        deadline = time.monotonic() + 5
        while game.screen() != before and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(game.screen(), before, "the field came back otherwise")

        # On the move: sizes come and go while the zigzo runs; the game runs on to its end.
        game.send("X")
        for columns, rows in [(20, 10), (80, 25), (1, 1), (80, 25), (39, 30), (80, 25)]:
            game.resize(columns, rows)
            time.sleep(0.05)
        # Keys typed at the notice are dropped; a pane grown back shows what it showed before it shrank,
        # and tmux may pass a small size on after it. So the keys wait until the terminal has been
        # 80 x 25 for half a second (twice tmux's interval) with no notice put up meanwhile and the
        # field drawn after the last one (the notice clears in the default colours, the field on
        # black). The last resize redraws the whole field; a capture may catch tmux halfway through it.
        def settled(shown, sent):
            return (game.terminal_size() == (80, 25) and (shown[5], shown[21]) == ("█" * 40, "█" * 40)
                    and not sent[:sent.rfind(b"\x1b[2J") + 4].endswith(NOTICE_CLEAR))

        deadline = time.monotonic() + 10
        quiet_since, notices = None, None
        while time.monotonic() < deadline:
            shown = game.wait_for_any(["PRESS SPACE", TRAIL], view=game.cells).split("\n")
            sent = game.output()
            if not settled(shown, sent) or sent.count(NOTICE_CLEAR) != notices:
                quiet_since, notices = time.monotonic(), sent.count(NOTICE_CLEAR)
            elif time.monotonic() - quiet_since >= 0.5:
                break
            time.sleep(0.05)
        else:
            self.fail("the field was not back for good at 80 x 25:\n" + "\n".join(shown))
        self.assertEqual(shown[5], "█" * 40)
        self.assertEqual(shown[21], "█" * 40)
        game.crash()
        game.wait_for("PRESS SPACE", view=game.cells)
        game.send(" ")
        shown = game.wait_for_any(["Please enter your name:", "High Scores - Classic"], view=game.cells)
        if "Please enter" in shown:
            game.send("SMALL")
            game.press("Enter")
        game.wait_for("High Scores - Classic", view=game.cells)
        game.send(" ")
        game.wait_for("Press either C or L", view=game.cells)
        game.press("C-c")
        self.assert_terminal_given_back()
        self.assert_well_formed_score_file()


class WaysOut(Reliability):
    """The terminal given back on the ways out that the end-to-end tests do not take already."""
    score_file = OLD_FILE
    # Started as a job-control shell starts it, the game may stop itself (see job.py).
    options = {"test_ctrl_z_and_resume": {"wrapper": f"python3 {os.path.join(HERE, 'job.py')}"}}

    def test_ctrl_c_at_the_menu(self):
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.press("C-c")
        self.assert_terminal_given_back()

    def test_ctrl_c_at_the_name_prompt(self):
        self.game.play_to_name_prompt()
        self.game.send("HALF")
        self.game.press("C-c")
        self.assert_terminal_given_back()
        self.assertEqual(self.game.score_path.read_bytes(), OLD_FILE, "a name never entered was saved")

    def test_sighup_during_play(self):
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.send("C")
        self.game.wait_for("THE ZIGZO GAME", view=self.game.cells)
        self.game.send("X")
        time.sleep(0.3)
        os.kill(self.game.pid(), signal.SIGHUP)
        self.assert_terminal_given_back()

    def test_ctrl_z_and_resume(self):
        game = self.game
        game.wait_for("Press either C or L", view=game.cells)
        game.send("C")
        game.wait_for(TRAIL, view=game.cells)  # the head stands still until a steering key
        time.sleep(0.2)
        playing = game.screen()
        raw = game.stty_now()
        self.assertIn("-icanon", raw.split())
        self.assertIn("-echo", raw.split())
        pid = child_of(game.pid())

        game.press("C-z")
        deadline = time.monotonic() + 5
        while process_state(pid) != "T":
            self.assertLess(time.monotonic(), deadline, "the game did not stop")
            time.sleep(0.05)
        self.assertEqual(game.stty_now(), game.stty("before"), "stopped, the terminal is not as it was")
        game.wait_for(MARKER)

        os.kill(pid, signal.SIGCONT)
        game.wait_for("THE ZIGZO GAME", view=game.cells)
        deadline = time.monotonic() + 5
        while game.screen() != playing and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(game.screen(), playing, "not redrawn as it was")
        self.assertEqual(game.stty_now(), raw, "the terminal is not raw again")
        self.assertTrue(game.steer(3), "the game does not play on")
        game.press("C-c")
        self.assert_terminal_given_back()


def child_of(pid):
    children = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    if len(children) != 1:
        raise AssertionError(f"expected one child of {pid}, found {children}")
    return int(children[0])


def process_state(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


if __name__ == "__main__":
    BINARY, SCORE_FILE = sys.argv[1], sys.argv[2]
    result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]], exit=False).result
    everything_skipped = result.testsRun > 0 and len(result.skipped) == result.testsRun
    sys.exit(0 if result.wasSuccessful() and not everything_skipped else 77 if everything_skipped else 1)
