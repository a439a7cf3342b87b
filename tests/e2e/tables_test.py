#!/usr/bin/env python3
"""The tables taken from one data folder to another with the real programs: zigzo --export FILE and
--import FILE (FILE "-" for standard output and input), zigzo-window's the same bytes, the
launcher's relative FILE; a game played in tmux whose kept recording still checks after the move;
and every file that is not an export refused in one line with nothing changed.

Usage: tables_test.py BINARY SCORE_FILE [unittest names...]
ZIGZO_WINDOW_BINARY and ZIGZO_LAUNCHER name zigzo-window and the build's launcher where there are.
"""
import base64
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

from tmux_game import GameTest, TmuxGame

BINARY = SCORE_FILE = None
KEPT = "classic-175-2026-12-24-153012-2.zigzo"
RECORDING = b"zigzo-replay 5 4.03 2026-12-24\nAAAA.\n"


def tables(levels=(), classic=(), year=2027):
    """A score file's bytes: the given (name, score) pairs at the top, default entries below."""
    lines = [f" {year} "]
    for table, default in ((levels, "Tippo Zigzo (2003)"), (classic, "Mr. Grey (2003)")):
        entries = list(table) + [(default, 20)] * (6 - len(table))
        for name, score in entries:
            lines += [name, f" {score} "]
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def export_of(scores, recordings=()):
    """An export as its format has it: the parts in base64url in lines of 76, the CRC-32 at the end."""
    def part(line, data):
        text = base64.urlsafe_b64encode(data).decode().rstrip("=")
        return line + "\n" + "".join(text[i:i + 76] + "\n" for i in range(0, len(text), 76))
    body = "zigzo-tables 1\n" + part(f"scores {len(scores)}", scores)
    for name, data in sorted(recordings):
        body += part(f"recording {name} {len(data)}", data)
    return (body + f"end {zlib.crc32(body.encode()):08x}\n").encode()


def run(binary, *args, cwd, stdin=None):
    return subprocess.run([binary, *args], cwd=cwd, capture_output=True, input=stdin, timeout=30)


def snapshot(folder):
    """Every file under the folder with its bytes."""
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(pathlib.Path(folder).rglob("*")) if p.is_file()}


class Tables(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-e2e-tables-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        self.here, self.there = self.root / "here", self.root / "there"
        for folder in (self.here, self.there):
            (folder / "replays").mkdir(parents=True)

    def test_export_then_import_merges_the_tables_and_keeps_the_recordings_of_their_entries(self):
        here_tables = tables(classic=[("ANN (2026)", 175)], levels=[("ANN (2026)", 60)], year=2026)
        (self.here / "ZIGZO4.HST").write_bytes(here_tables)
        replays = self.here / "replays"
        (replays / KEPT).write_bytes(RECORDING)
        (replays / "levels-60-2026-12-24-153012-1.zigzo").write_bytes(b"levels 60\n")
        (replays / "classic-99-2026-01-01-000000-1.zigzo").write_bytes(b"its entry left the tables\n")
        (replays / "last.zigzo").write_bytes(b"this computer's last session\n")
        done = run(BINARY, "--export", "../out.txt", "--replays", "replays", cwd=self.here)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.decode(), "zigzo: the tables and 2 recordings went to ../out.txt\n")
        self.assertEqual(done.stderr, b"")
        exported = (self.root / "out.txt").read_bytes()
        self.assertEqual(exported, export_of(here_tables, [(KEPT, RECORDING),
                                                           ("levels-60-2026-12-24-153012-1.zigzo", b"levels 60\n")]))

        # There: other entries, one of them equal in score (the one there stays above), and a file of
        # the same name as one imported, which is left as it is.
        (self.there / "ZIGZO4.HST").write_bytes(tables(classic=[("BOB (2027)", 300), ("CAT (2027)", 175)]))
        (self.there / "replays" / "levels-60-2026-12-24-153012-1.zigzo").write_bytes(b"there's own\n")
        before_there = snapshot(self.there)
        done = run(BINARY, "--import", str(self.root / "out.txt"), "--replays", "replays", cwd=self.there)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.decode(), f"zigzo: {self.root / 'out.txt'}: 2 entries came into the tables; "
                                               "1 recording kept, 1 was here already\n")
        self.assertEqual((self.there / "ZIGZO4.HST").read_bytes(),
                         tables(levels=[("ANN (2026)", 60)],
                                classic=[("BOB (2027)", 300), ("CAT (2027)", 175), ("ANN (2026)", 175)]))
        self.assertEqual((self.there / "replays" / KEPT).read_bytes(), RECORDING)
        self.assertEqual(snapshot(self.there)["replays/levels-60-2026-12-24-153012-1.zigzo"],
                         before_there["replays/levels-60-2026-12-24-153012-1.zigzo"])
        # Taken again, nothing comes in twice and nothing is written.
        merged = snapshot(self.there)
        done = run(BINARY, "--import", str(self.root / "out.txt"), "--replays", "replays", cwd=self.there)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"no entry came into the tables", done.stdout)
        self.assertEqual(snapshot(self.there), merged)

    def test_an_import_prunes_the_recordings_whose_entries_it_pushed_out(self):
        full = [(f"OLD{i} (2026)", 50 - i) for i in range(6)]
        (self.there / "ZIGZO4.HST").write_bytes(tables(classic=full))
        pushed = "classic-45-2026-06-01-120000-1.zigzo"
        (self.there / "replays" / pushed).write_bytes(b"old 45\n")
        (self.there / "replays" / "classic-49-2026-06-01-120000-2.zigzo").write_bytes(b"old 49\n")
        (self.there / "replays" / "notes.txt").write_bytes(b"the player's own\n")
        (self.root / "in.txt").write_bytes(export_of(tables(classic=[("NEW (2027)", 175)]), [(KEPT, RECORDING)]))
        done = run(BINARY, "--import", "../in.txt", "--replays", "replays", cwd=self.there)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(os.listdir(self.there / "replays")),
                         sorted([KEPT, "classic-49-2026-06-01-120000-2.zigzo", "notes.txt"]))
        # An export of tables alone pushes out recordings as well.
        (self.root / "alone.txt").write_bytes(export_of(tables(classic=[(f"TOP{i} (2027)", 900 - i) for i in range(4)])))
        done = run(BINARY, "--import", "../alone.txt", "--replays", "replays", cwd=self.there)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(os.listdir(self.there / "replays")), sorted([KEPT, "notes.txt"]))

    def test_standard_output_into_standard_input(self):
        (self.here / "ZIGZO4.HST").write_bytes(tables(levels=[("ANN (2026)", 99)]))
        (self.here / "replays" / "levels-99-2026-12-24-153012-1.zigzo").write_bytes(RECORDING)
        out = run(BINARY, "--export", "-", "--replays", "replays", cwd=self.here)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr.decode(), "zigzo: the tables and 1 recording went to standard output\n")
        done = run(BINARY, "--import", "-", "--replays", "replays", cwd=self.there, stdin=out.stdout)
        self.assertEqual(done.returncode, 0, done.stderr)
        # No tables there yet: the shipped ones take the entry.
        shipped = pathlib.Path(SCORE_FILE).read_bytes()
        self.assertEqual((self.there / "ZIGZO4.HST").read_bytes(),
                         shipped.replace(b"Tippo Zigzo (2003)\r\n 20 ", b"ANN (2026)\r\n 99 ", 1)
                         .replace(shipped[:8], b" 2027 \r\n", 1))
        self.assertEqual((self.there / "replays" / "levels-99-2026-12-24-153012-1.zigzo").read_bytes(), RECORDING)

    def test_what_is_not_an_export_is_one_line_and_changes_nothing(self):
        (self.there / "ZIGZO4.HST").write_bytes(tables(classic=[("BOB (2027)", 300)]))
        (self.there / "replays" / "last.zigzo").write_bytes(b"kept\n")
        good = export_of(tables(classic=[("NEW (2027)", 175)]), [(KEPT, RECORDING)])
        big = self.root / "big.txt"
        with open(big, "wb") as f:
            f.truncate(80 << 20)
        cases = [
            ("the recording", RECORDING, "not an export of the tables"),
            ("its check changed", good[:-9] + b"00000000\n", "check fails"),
            ("cut short", good[:len(good) // 2], ""),
            ("a path for a name", export_of(tables(), [("../../" + KEPT, RECORDING)]), "not the name of a kept"),
            ("the last session's", export_of(tables(), [("last.zigzo", RECORDING)]), "not the name of a kept"),
            ("a later version", b"zigzo-tables 2\n", "later version"),
        ]
        before = snapshot(self.there)
        for what, data, words in cases + [("too big", None, "too long"), ("a folder", None, "not a regular file")]:
            with self.subTest(what):
                path = big if what == "too big" else self.root if what == "a folder" else self.root / "bad.txt"
                if data is not None:
                    path.write_bytes(data)
                done = run(BINARY, "--import", str(path), "--replays", "replays", cwd=self.there)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertIn(words.encode(), done.stderr)
                self.assertEqual(snapshot(self.there), before)
                self.assertEqual(sorted(os.listdir(self.there / "replays")), ["last.zigzo"])

    def test_the_window_program_exports_the_same_bytes(self):
        window = os.environ.get("ZIGZO_WINDOW_BINARY")
        if not window:
            self.skipTest("no zigzo-window in this build")
        (self.here / "ZIGZO4.HST").write_bytes(tables(levels=[("ANN (2026)", 99)]))
        (self.here / "replays" / KEPT).write_bytes(RECORDING)
        (self.here / "replays" / "levels-99-2026-12-24-153012-1.zigzo").write_bytes(RECORDING)
        outs = []
        for binary in (BINARY, window):
            done = run(binary, "--export", "-", "--replays", "replays", cwd=self.here)
            self.assertEqual(done.returncode, 0, done.stderr)
            outs.append(done.stdout)
        self.assertEqual(outs[0], outs[1])
        done = run(window, "--import", "-", "--replays", "replays", cwd=self.there, stdin=outs[1])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stdout.startswith(b"zigzo-window: standard input: 1 entry came into the tables"))

    def test_the_launcher_takes_a_relative_file_from_where_it_was_started(self):
        launcher = os.environ.get("ZIGZO_LAUNCHER")
        if not launcher:
            self.skipTest("no launcher in this build")
        env = {**os.environ, "HOME": str(self.root / "home"), "XDG_DATA_HOME": ""}
        done = subprocess.run([launcher, "--export", "out.txt"], cwd=self.here, env=env, capture_output=True,
                              timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((self.here / "out.txt").read_bytes(), export_of(pathlib.Path(SCORE_FILE).read_bytes()))
        (self.root / "in.txt").write_bytes(export_of(tables(classic=[("NEW (2027)", 175)]), [(KEPT, RECORDING)]))
        done = subprocess.run([launcher, "--import", "../in.txt"], cwd=self.here, env=env, capture_output=True,
                              timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        data = self.root / "home" / ".local" / "share" / "zigzo"
        self.assertIn(b"NEW (2027)", (data / "ZIGZO4.HST").read_bytes())
        self.assertEqual((data / "replays" / KEPT).read_bytes(), RECORDING)
        done = subprocess.run([launcher, "--import", "in.txt", "--record", "x"], cwd=self.root, env=env,
                              capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 2)


class TablesOfAGame(GameTest):
    def test_a_game_played_here_replays_from_the_tables_there(self):
        """A real game's entry and kept recording moved to another folder: the entry is in the tables
        there and the recording checks there as the game it names."""
        self.game = TmuxGame(BINARY, "tables", score_file=SCORE_FILE, data="data", args=("--replays", "replays"))
        self.addCleanup(self.game.close)
        score = self.game.play_to_name_prompt()
        self.game.send("MOVED")
        self.game.press("Enter")
        self.game.wait_for("High Scores - Levels", view=self.game.cells)
        self.game.send(" ")
        self.quit_through_the_closing_screen()
        data = self.game.data
        done = run(BINARY, "--export", str(self.game.dir / "out.txt"), "--replays", "replays", cwd=data)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"1 recording", done.stdout)
        there = self.game.dir / "there"
        there.mkdir()
        shutil.copyfile(SCORE_FILE, there / "ZIGZO4.HST")
        done = run(BINARY, "--import", str(self.game.dir / "out.txt"), "--replays", "replays", cwd=there)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"MOVED", (there / "ZIGZO4.HST").read_bytes())
        [kept] = os.listdir(there / "replays")
        self.assertTrue(kept.startswith(f"classic-{score}-"), kept)
        done = run(BINARY, "--replay", str(there / "replays" / kept), "--check", cwd=there)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn(f"Classic, final score {score}; the recording ran to its end".encode(), done.stdout)


if __name__ == "__main__":
    BINARY, SCORE_FILE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
