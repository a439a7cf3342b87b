#!/usr/bin/env python3
"""The size of a recording of a session played at a person's pace.

Drives the real terminal game in tmux (tests/e2e/tmux_game.py) with --record for about two minutes
of play in one mode, as a person would play it rather than as the tests' bot does: a look at each
screen before the next key (1-3 s), a turn now and then of the player's own choosing (every 0.8-2.4 s,
unevenly) beside the turns the walls force, a name typed letter by letter at the prompt, a look at
the tables, games one after another until the time is up, then Q and Enter. Prints, for each mode,
the session's length, its games, its answers and the file's size in bytes. A measurement, not a
test: the figures vary from run to run with the games played.

Usage: bench/replay_size.py BINARY [--seconds 120] [--modes C,L] [--seed 1] [--keep DIR]
"""
import argparse
import base64
import os
import pathlib
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from steering import FIELD_COLUMNS, FIELD_ROWS, REVERSE, STEPS, TRAIL, Steering, at, run_length  # noqa: E402
from tmux_game import TmuxGame  # noqa: E402

NAMES = ["ANNA", "BEN K", "CHRIS", "DANA 2", "EVE", "FRANK"]


class Player:
    def __init__(self, game, rng):
        self.game, self.rng = game, rng

    def look(self, low=1.0, high=3.0):
        time.sleep(self.rng.uniform(low, high))

    def wait_for(self, *texts, timeout=60.0):
        return self.game.wait_for_any(list(texts), timeout=timeout, view=self.game.cells).split("\n")

    def steer(self):
        """One level: steers until it crashes ("crashed") or its level is complete ("level")."""
        cells = self.wait_for(TRAIL)
        heads = [(r, c) for r in FIELD_ROWS for c in FIELD_COLUMNS if at(cells, r, c) == TRAIL]
        steering = Steering(heads[0])
        self.look(0.4, 1.2)  # the first key: a moment to see the field
        next_turn = time.monotonic() + self.rng.uniform(0.8, 2.4)
        while True:
            cells = self.game.cells()
            shown = "\n".join(cells)
            if "PRESS SPACE" in shown:
                return "crashed"
            if "CONGRATULATIONS!" in shown:
                return "level"
            key = steering.next_key(cells)
            if steering.direction is None:  # standing still at the start: go where it is longest
                key = max(STEPS, key=lambda k: run_length(cells, steering.head, k))
                steering.direction = key
            elif key is None and time.monotonic() >= next_turn:
                # A turn of the player's own, to a side with room to go.
                sides = [k for k in STEPS if k not in (steering.direction, REVERSE[steering.direction])
                         and run_length(cells, steering.head, k) >= 4]
                if sides:
                    key = self.rng.choice(sides)
                    steering.direction = key
                next_turn = time.monotonic() + self.rng.uniform(0.8, 2.4)
            if key:
                self.game.send(key)
            time.sleep(0.03)

    def type_name(self, name):
        for letter in name:
            self.game.send(letter)
            time.sleep(self.rng.uniform(0.12, 0.35))
        self.look(0.3, 0.8)
        self.game.press("Enter")

    def session(self, mode, seconds):
        """Games of `mode` ("C" or "L") until `seconds` have passed; the number of games."""
        began, games = time.monotonic(), 0
        while True:
            self.wait_for("Press either C or L")
            if games and time.monotonic() - began >= seconds:
                break
            self.look()
            self.game.send(mode)
            games += 1
            while self.steer() == "level":
                self.wait_for("Press SPACE")
                self.look()
                self.game.send(" ")
            self.look()
            self.game.send(" ")
            shown = self.wait_for("Please enter your name:", "High Scores - Levels")
            if "Please enter your name:" in "\n".join(shown):
                self.look(0.5, 1.5)
                self.type_name(self.rng.choice(NAMES))
                self.wait_for("High Scores - Levels")
            self.look(2.0, 4.0)
            self.game.send(" ")
        self.look()
        self.game.send("Q")
        self.wait_for("Press enter to finish")
        self.look()
        self.game.press("Enter")
        if self.game.wait_for_exit(30) != 0:
            raise RuntimeError("the game did not end with status 0: " +
                               self.game.dir.joinpath("stderr.txt").read_text())
        return games, time.monotonic() - began


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--modes", default="C,L")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", help="a folder to keep the recordings in")
    args = parser.parse_args()
    folder = pathlib.Path(args.keep or tempfile.mkdtemp(prefix="zigzo-replay-size-"))
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(args.seed)
    print(f"{'mode':8} {'seconds':>7} {'games':>5} {'answers':>8} {'bytes':>6}")
    try:
        for mode in args.modes.split(","):
            file = folder / f"{'classic' if mode == 'C' else 'levels'}.zigzo"
            game = TmuxGame(args.binary, "replay-size", score_file=ROOT / "data" / "ZIGZO4.HST",
                            args=("--record", str(file)))
            try:
                games, seconds = Player(game, rng).session(mode, args.seconds)
            finally:
                game.close()
            answers = answers_of(args.binary, file)
            print(f"{file.stem:8} {seconds:7.0f} {games:5} {answers:>8} {file.stat().st_size:6}", flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


def first_number(text):
    """The first varint of a base64url text's bytes."""
    data = base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))
    count, shift = 0, 0
    for byte in data:
        count |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            break
    return count


def answers_of(binary, file):
    """The number of answers the recording holds, once --check has passed it: format 2's body begins
    with it; from format 3 on, the chunks of answers (those after the tables') each with their count times 8."""
    done = subprocess.run([binary, "--replay", str(file), "--check"], capture_output=True, text=True,
                          timeout=120, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise RuntimeError(f"the recording does not check: {done.stderr.strip()}")
    header, rest = file.read_text().split("\n", 1)
    if int(header.split(" ")[1]) < 3:
        return first_number(rest.split("\n")[0])
    chunks = [c.strip() for c in rest.split(".") if c.strip()]
    return sum(first_number(chunk) // 8 for chunk in chunks[1:])


if __name__ == "__main__":
    os.environ.setdefault("LC_ALL", "C.UTF-8")
    main()
