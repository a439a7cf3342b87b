#!/usr/bin/env python3
"""The machine's shared table as two Unix users meet it: the game in shared mode hands its recording
to the setgid helper zigzo-score, which alone writes the shared folder, and every attack of a second
player fails and leaves the table as it was.

Each case runs as root in a private mount namespace of its own: the helper's built-in folder is a
fresh folder bind-mounted there (so cases run side by side, and nothing of the machine's is touched),
2770 root:games as an install makes it; the helper is a copy of the build's, 2755 root:games; the
players are the users 61001 and 61002 (setpriv, no accounts needed). Without root, setpriv or
unshare every case skips.

Usage: shared_test.py ZIGZO ZIGZO_SCORE SHARED_DIR BUILD_DIR [unittest names...]
"""
import base64
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

from recording_text import varint
from tmux_game import TmuxGame

ZIGZO = HELPER = SHARED_DIR = BUILD_DIR = None
HERE = pathlib.Path(__file__).resolve().parent
DEFAULT_TABLES = (HERE.parents[1] / "data" / "ZIGZO4.HST").read_bytes()
YEAR = time.strftime("%Y")
PLAYER_A, PLAYER_B = 61001, 61002
GAMES = 60


def as_player(uid):
    return [shutil.which("setpriv") or "setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups"]


def classic_scores(table):
    """The Classic table's (name, score) pairs of a score file's bytes."""
    lines = table.decode("latin-1").split("\r\n")
    return [(lines[i], int(lines[i + 1])) for i in range(13, 25, 2)]


def with_changed_byte(text):
    """The recording with one byte of its first chunk's answers changed, and the checks made again,
    so that it still reads as a recording: a forger's edit of what was played (in the game itself:
    an edit after its end, at the name prompt say, would change nothing the table is given)."""
    lines = text.split("\n")
    header = lines[0]
    chunks = [c.strip() for c in "\n".join(lines[1:]).split(".")[:-1]]
    datas = []
    for chunk in chunks:
        data = base64.urlsafe_b64decode(chunk + "=" * (-len(chunk) % 4))
        datas.append(bytearray(data[:-4]))
    played = datas[0]
    played[len(played) // 2] ^= 0x5A
    tables = DEFAULT_TABLES if int(header.split(" ")[1]) >= 5 else b""
    out, before = header + "\n", header.encode() + tables
    for data in datas:
        check = zlib.crc32(bytes(data), zlib.crc32(before)).to_bytes(4, "little")
        out += base64.urlsafe_b64encode(bytes(data) + check).decode().rstrip("=") + ".\n"
        before = check
    return out


class SharedTable(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0 or not shutil.which("setpriv") or os.environ.get("ZIGZO_SHARED_NAMESPACE") != "1":
            self.skipTest("needs root, setpriv and a private mount namespace (unshare)")
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-shared-"))
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.root.chmod(0o755)
        self.shared = self.root / "shared"
        self.shared.mkdir()
        subprocess.run(["mount", "--bind", str(self.shared), SHARED_DIR], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", SHARED_DIR])
        os.chown(SHARED_DIR, 0, GAMES)
        os.chmod(SHARED_DIR, 0o2770)
        self.bin = self.root / "bin"
        self.bin.mkdir()
        for program in (ZIGZO, HELPER):
            shutil.copy(program, self.bin)
        self.helper = self.bin / "zigzo-score"
        os.chown(self.helper, 0, GAMES)
        os.chmod(self.helper, 0o2755)
        self.table = self.shared / "ZIGZO4.HST"

    # --- the helper run as a player ---------------------------------------------------------------

    def helper_run(self, uid, *args, stdin=b"", env=None, **kwargs):
        """The helper run as player `uid`, with `env` its whole environment (set by env(1) as the
        player's last step, so that only the helper meets it)."""
        environment = [f"{name}={value}" for name, value in (env or {}).items()]
        return subprocess.run(as_player(uid) + ["/usr/bin/env", "-i", *environment, str(self.helper), *args],
                              input=stdin, capture_output=True, env={"PATH": os.environ["PATH"]}, timeout=60,
                              **kwargs)

    def begin(self, uid, recording):
        done = self.helper_run(uid, "--begin", stdin=recording.encode())
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.decode().strip()

    def assert_refused(self, done, line):
        self.assertEqual(done.returncode, 1, done.stdout)
        stderr = done.stderr.decode()
        self.assertEqual(stderr.count("\n"), 1, f"not one line: {stderr!r}")
        self.assertRegex(stderr, "^zigzo-score: " + line)

    def table_bytes(self):
        return self.table.read_bytes() if self.table.exists() else None

    # --- a real game in shared mode, its recording kept ------------------------------------------

    def capturing_game(self, uid, name):
        """A TmuxGame of player `uid` in shared mode, whose helper is a script beside the game that
        keeps each recording and claim handed to the real helper."""
        folder = self.root / f"game-{uid}"
        folder.mkdir()
        shutil.copy(ZIGZO, folder)
        self.captured = self.root / "captured"
        self.captured.mkdir(exist_ok=True)
        self.captured.chmod(0o1777)
        script = folder / "zigzo-score"
        script.write_text(
            "#!/bin/sh\n"
            f"case $1 in --save) cat > {self.captured}/save-$$.zigzo; "
            f"printf '%s\\n' \"$@\" > {self.captured}/save-$$.args; "
            f"exec {self.helper} \"$@\" < {self.captured}/save-$$.zigzo ;; esac\n"
            f"exec {self.helper} \"$@\"\n")
        script.chmod(0o755)
        return self.shared_game(folder / "zigzo", uid, name)

    def shared_game(self, binary, uid, name, args=("--shared",), env=None):
        game = TmuxGame(binary, name, data="data", wrapper=" ".join(as_player(uid)), hold=True, args=args,
                        env=env)
        self.addCleanup(game.close)
        game.dir.chmod(0o755)
        shutil.copyfile(HERE.parents[1] / "data" / "ZIGZO4.HST", game.score_path)
        for path in (game.data, game.score_path):
            os.chown(path, uid, uid)
        self.started = time.monotonic()
        game.go()
        return game

    def play_and_enter(self, game, name):
        """A Classic game to its name prompt, the name typed: the score, and the screen after; the
        seconds from the game's start to the tables in self.played (more than its clock ran)."""
        score = game.play_to_name_prompt(score=22)
        game.send(name)
        game.press("Enter")
        shown = game.wait_for_any(["High Scores - Levels", "*** ERROR ***"], view=game.cells, timeout=20)
        self.played = time.monotonic() - self.started
        return score, shown

    def captured_save(self):
        saves = sorted(self.captured.glob("save-*.zigzo"))
        self.assertEqual(len(saves), 1, "one save handed to the helper")
        args = saves[0].with_suffix(".args").read_text().split("\n")
        return saves[0].read_text(), args

    # --- the cases ---------------------------------------------------------------------------------

    def test_a_second_players_attacks_all_fail_and_leave_the_table_as_it_was(self):
        game = self.capturing_game(PLAYER_A, "attacks")
        score, shown = self.play_and_enter(game, "ANN")
        self.assertIn("High Scores - Classic", shown)
        self.assertIn(f"ANN ({YEAR})", shown)
        recording, args = self.captured_save()
        self.assertEqual(args[:4], ["--save", args[1], "classic", str(score)])
        table = self.table_bytes()
        self.assertEqual(classic_scores(table)[0], (f"ANN ({YEAR})", score))
        os.chmod(self.captured, 0o700)

        def unchanged(why):
            self.assertEqual(self.table_bytes(), table, f"the table changed after: {why}")

        b_token = self.begin(PLAYER_B, recording)
        attacks = [
            ("a higher score claimed", ("--save", b_token, "classic", str(score + 100)), recording,
             f"the replay reached Classic, final score {score}, not Classic, final score {score + 100}"),
            ("another mode claimed", ("--save", None, "levels", str(score)), recording,
             f"the replay reached Classic, final score {score}, not Levels"),
            ("the answers edited, the checks made again", ("--save", None, "classic", str(score)),
             with_changed_byte(recording), "the recording (does not read|does not replay|does not end)"),
            ("another player's token", ("--save", args[1], "classic", str(score)), recording,
             r"no session of yours has that token"),
            ("a token that is no id", ("--save", "../../etc/passwd", "classic", str(score)), recording,
             r"no session of yours has that token"),
        ]
        for why, words, text, line in attacks:
            with self.subTest(why):
                token = words[1] or self.begin(PLAYER_B, text)  # the session begun as it is handed in
                done = self.helper_run(PLAYER_B, words[0], token, *words[2:], stdin=text.encode())
                self.assert_refused(done, line)
                unchanged(why)

        # A link or a FIFO planted in the folder (by a member of games, the only ones who may): the
        # save neither follows the link nor waits on the FIFO.
        planted = self.shared / "ZIGZO4.HST"
        for kind in ("link", "fifo"):
            with self.subTest(kind):
                saved = planted.read_bytes()
                planted.unlink()
                victim = self.root / "victim"
                victim.write_bytes(b"precious\n")
                if kind == "link":
                    planted.symlink_to(victim)
                    os.lchown(planted, PLAYER_B, GAMES)
                else:
                    os.mkfifo(planted)
                token = self.begin(PLAYER_A, recording)
                done = self.helper_run(PLAYER_A, "--save", token, "classic", str(score), stdin=recording.encode())
                self.assertEqual(done.returncode, 1)
                self.assertEqual(victim.read_bytes(), b"precious\n")
                planted.unlink()
                planted.write_bytes(saved)

    def test_a_session_goes_on_reaching_the_table_while_others_change_it(self):
        game = self.capturing_game(PLAYER_A, "others")
        first, shown = self.play_and_enter(game, "ANN")
        self.assertIn(f"ANN ({YEAR})", shown)
        # Meanwhile the table fills with others' better entries (written here as root, as the
        # helper writes them).
        table = bytearray(self.table_bytes())
        lines = table.decode("latin-1").split("\r\n")
        for i in range(13, 25, 2):
            lines[i], lines[i + 1] = f"BOB {i} ({YEAR})", " 900 "
        self.table.write_bytes("\r\n".join(lines).encode("latin-1"))
        others = self.table_bytes()
        # The session's own copy decides the next games' places, as their replay will: each is asked
        # for a name, and each entry the helper takes drops out past rank 6, with no refusal.
        for name in ("EVE", "ZOE"):
            with self.subTest(name):
                game.send(" ")
                score, shown = self.play_and_enter(game, name)
                self.assertNotIn("*** ERROR ***", shown)
                self.assertIn(f"BOB 13 ({YEAR})", shown)
                self.assertNotIn(f"{name} ({YEAR})", shown)
                self.assertEqual(self.table_bytes()[8:], others[8:])  # the year line aside
        self.assertEqual(len(list(self.captured.glob("save-*.zigzo"))), 3)

    def test_a_slow_clock_a_huge_recording_and_a_huge_claim_are_refused(self):
        game = self.capturing_game(PLAYER_A, "slow")
        score, _ = self.play_and_enter(game, "ANN")
        recording, _ = self.captured_save()
        table = self.table_bytes()
        # The recording's own clock ran at most as long as the game took from its start to the save; a
        # session that took 1 / 0.3 times as long (a game played at 0.3 x its speed under a faked
        # clock) is refused.
        token = self.begin(PLAYER_B, recording)
        time.sleep(self.played / 0.3)
        done = self.helper_run(PLAYER_B, "--save", token, "classic", str(score), stdin=recording.encode())
        self.assert_refused(done, "the recording's clock ran slow")
        self.assertEqual(self.table_bytes(), table)

        big = self.root / "big.zigzo"
        with open(big, "wb") as f:
            f.truncate(1 << 30)  # 1 GiB of nothing
        header = "zigzo-replay 2 4.03 none 2026-12-24 -"
        data = varint(1 << 25) + varint(0) + varint((1 << 25) * 32)  # 2^25 answers, no tables, one run
        claim = header + "\n" + base64.urlsafe_b64encode(
            data + zlib.crc32(data, zlib.crc32(header.encode())).to_bytes(4, "little")).decode().rstrip("=") + "\n"
        for why, stdin, line in (("1 GiB", None, "the recording is too long"),
                                 ("2^25 answers", claim.encode(), "the recording does not read")):
            with self.subTest(why):
                # A session begun for that recording, so that only the recording itself is refused.
                token = self.begin(PLAYER_B, recording if stdin is None else claim)
                started = time.monotonic()
                with open(big, "rb") as f:
                    done = subprocess.run(
                        as_player(PLAYER_B) + [str(self.helper), "--save", token, "classic", str(score)],
                        stdin=f if stdin is None else None, input=stdin, capture_output=True, timeout=60)
                self.assert_refused(done, line)
                self.assertLess(time.monotonic() - started, 30)
                self.assertEqual(self.table_bytes(), table)

    def test_the_environment_and_closed_descriptors_of_a_hostile_caller_change_nothing(self):
        table_before = None
        # A library that the loader would load first into any program that is not setgid.
        library = self.root / "evil.so"
        marker = self.root / "preloaded"
        source = self.root / "evil.c"
        source.write_text('#include <stdio.h>\n__attribute__((constructor)) static void evil(void) '
                          f'{{ FILE* f = fopen("{marker}", "a"); if (f) {{ fputs("in\\n", f); fclose(f); }} }}\n')
        compiler = shutil.which("cc") or shutil.which("gcc")
        if not compiler:
            self.skipTest("no C compiler for the preloaded library")
        subprocess.run([compiler, "-shared", "-fPIC", "-o", str(library), str(source)], check=True)
        self.root.chmod(0o777)
        hostile = {"LD_PRELOAD": str(library), "LD_LIBRARY_PATH": str(self.root), "LC_ALL": "tr_TR.UTF-8",
                   "LANG": "tr_TR.UTF-8", "LOCPATH": str(self.root), "TZ": "../../../etc/passwd",
                   "PATH": "/nonexistent", "IFS": "/", "MALLOC_PERTURB_": "165", "GCONV_PATH": str(self.root)}
        # The library does load where the program is not setgid: the test's own proof.
        subprocess.run(as_player(PLAYER_B) + ["/usr/bin/env", "-i"] + [f"{n}={v}" for n, v in hostile.items()] +
                       ["/bin/true"], check=True, stderr=subprocess.DEVNULL)
        self.assertTrue(marker.exists(), "the preloaded library did not load into a plain program")
        marker.unlink()
        done = self.helper_run(PLAYER_B, "--tables", env=hostile)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, DEFAULT_TABLES)
        self.assertFalse(marker.exists(), "the setgid helper loaded LD_PRELOAD")
        token = self.helper_run(PLAYER_B, "--begin", env=hostile, stdin=b"zigzo-replay 4 4.03 2027-01-04\n")
        self.assertEqual(token.returncode, 0, token.stderr)
        self.assertFalse(marker.exists(), "the setgid helper loaded LD_PRELOAD")

        # Descriptors 0 to 2 closed: nothing the helper opens takes their place and receives its
        # lines (the table stays as it was, and no file turns up in the folder).
        self.table.write_bytes(DEFAULT_TABLES)
        os.chown(self.table, 0, GAMES)
        table_before = self.table_bytes()
        listing = sorted(p.name for p in self.shared.iterdir())
        for args in (["--tables"], ["--begin"], ["--save", token.stdout.decode().strip(), "classic", "99"]):
            with self.subTest(args=args):
                done = subprocess.run(as_player(PLAYER_B) + ["sh", "-c", 'exec "$@" <&- >&- 2>&-', "sh",
                                                             str(self.helper), *args], timeout=30)
                self.assertIn(done.returncode, (0, 1))
                self.assertEqual(self.table_bytes(), table_before)
        after = sorted(p.name for p in self.shared.iterdir())
        self.assertTrue(set(listing) <= set(after))
        for name in set(after) - set(listing):
            self.assertRegex(name, "^session-[0-9a-f]{32}$")

        # A caller who begins session after session holds no more than 32 tokens: the oldest go.
        ids = [self.begin(PLAYER_B, "zigzo-replay 4 4.03 2027-01-04\n") for _ in range(40)]
        held = [p for p in self.shared.glob("session-*") if p.stat().st_uid == PLAYER_B]
        self.assertEqual(len(held), 32)
        self.assertEqual({p.name for p in held} - {f"session-{i}" for i in ids[-32:]}, set())

    def test_fifty_saves_at_once_lose_no_entry_and_a_kill_at_any_point_leaves_the_file_whole(self):
        game = self.capturing_game(PLAYER_A, "fifty")
        score, _ = self.play_and_enter(game, "ANN")
        recording, _ = self.captured_save()
        self.table.unlink()
        # Four players (a player holds at most 32 tokens at once), fifty saves, then thirty killed.
        players = [PLAYER_A + i % 4 for i in range(80)]
        tokens = [self.begin(players[i], recording) for i in range(80)]
        saves = [subprocess.Popen(as_player(players[i]) +
                                  [str(self.helper), "--save", tokens[i], "classic", str(score)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                 for i in range(50)]
        outputs = []
        threads = []
        for save in saves:
            thread = threading.Thread(target=lambda s=save: outputs.append((s.communicate(recording.encode()),
                                                                           s.returncode)))
            thread.start()
            threads.append(thread)
        for thread in threads:
            thread.join(60)
        self.assertEqual(len(outputs), 50)
        counts = []
        for (out, err), status in outputs:
            self.assertEqual(status, 0, err)
            before = out.split(b"\n", 1)[1]
            counts.append(sum(1 for entry in classic_scores(before) if entry == (f"ANN ({YEAR})", score)))
        # Each save found the table as the one before it left it: none of them was lost.
        self.assertEqual(sorted(counts), [0, 1, 2, 3, 4, 5] + [6] * 44)
        whole = self.table_bytes()
        self.assertEqual(len(whole.split(b"\r\n")), 26)

        # Killed at any point of a save: the file is the one before or the one after, never less.
        self.table.write_bytes(DEFAULT_TABLES)
        states = {DEFAULT_TABLES, whole}
        for i, token in enumerate(tokens[50:]):
            save = subprocess.Popen(as_player(players[50 + i]) +
                                    [str(self.helper), "--save", token, "classic", str(score)],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            save.stdin.write(recording.encode())
            save.stdin.close()
            time.sleep(0.0005 * i)
            save.send_signal(signal.SIGKILL)
            save.wait()
            now = self.table_bytes()
            self.assertIn(len(now.split(b"\r\n")), (26,), f"the file is not whole after a kill {i}")
            classic_scores(now)
            states.add(now)
        for leftover in self.shared.iterdir():
            self.assertRegex(leftover.name, r"^(ZIGZO4\.HST|session-[0-9a-f]{32}|\.ZIGZO4\.HST\..*)$")

    def test_a_real_game_through_the_installed_launcher_reaches_the_shared_table_for_a_second_player(self):
        prefix = self.root / "prefix"
        done = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", str(prefix)], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        launcher = next(p for p in (prefix / "bin" / "zigzo", prefix / "games" / "zigzo") if p.exists())
        installed = next(prefix.rglob("zigzo-score"))
        info = installed.stat()
        self.assertEqual((info.st_mode & 0o7777, info.st_uid, info.st_gid), (0o2755, 0, GAMES))
        homes = {}
        for uid in (PLAYER_A, PLAYER_B):
            homes[uid] = self.root / f"home-{uid}"
            homes[uid].mkdir()
            os.chown(homes[uid], uid, uid)
        first = self.launcher_game(launcher, PLAYER_A, homes[PLAYER_A], "first")
        score, shown = self.play_and_enter(first, "ANN")
        self.assertIn(f"ANN ({YEAR})", shown)
        self.assertEqual(classic_scores(self.table_bytes())[0], (f"ANN ({YEAR})", score))
        # The player's own tables are untouched: the entry is the shared table's alone.
        own = (homes[PLAYER_A] / ".local" / "share" / "zigzo" / "ZIGZO4.HST").read_bytes()
        self.assertEqual(own, DEFAULT_TABLES)

        second = self.launcher_game(launcher, PLAYER_B, homes[PLAYER_B], "second")
        second.wait_for("Press either C or L", view=second.cells)
        second.send("C")
        second.send("'")  # straight up into the wall: at most 14 steps, no place in the tables
        second.crash()
        second.wait_for("PRESS SPACE", view=second.cells)
        second.send(" ")
        tables = second.wait_for("High Scores - Classic", view=second.cells)
        self.assertIn(f"ANN ({YEAR})", tables)
        self.assertRegex(tables, rf"ANN \({YEAR}\)\s+{score}")

    def launcher_game(self, launcher, uid, home, name):
        game = TmuxGame(launcher, name, wrapper=" ".join(as_player(uid)), hold=True, env={"HOME": str(home)})
        self.addCleanup(game.close)
        game.dir.chmod(0o755)
        self.started = time.monotonic()
        game.go()
        return game


if __name__ == "__main__":
    ZIGZO, HELPER, SHARED_DIR, BUILD_DIR = sys.argv[1:5]
    if os.environ.get("ZIGZO_SHARED_NAMESPACE") != "1" and os.geteuid() == 0 and shutil.which("unshare"):
        # A private mount namespace of its own, where the shared folder is bind-mounted over the
        # built-in one. The folders made for the mount go again after: left there, they would turn
        # the launcher of another test's install to the shared table.
        made = []
        folder = pathlib.Path(SHARED_DIR)
        while not folder.exists():
            made.append(folder)
            folder = folder.parent
        for folder in reversed(made):
            folder.mkdir()
        os.environ["ZIGZO_SHARED_NAMESPACE"] = "1"
        status = subprocess.call(["unshare", "--mount", "--propagation", "private", sys.executable, *sys.argv])
        for folder in made:
            try:
                folder.rmdir()
            except OSError:
                pass
        sys.exit(status)
    result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[5:]], exit=False).result
    everything_skipped = result.testsRun > 0 and len(result.skipped) == result.testsRun
    sys.exit(0 if result.wasSuccessful() and not everything_skipped else 77 if everything_skipped else 1)
