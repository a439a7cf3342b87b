#!/usr/bin/python3
"""Zigzo in the terminal beside nsnake, worm (bsdgames) and a floor program, in one run.

Each program runs in its own 80 x 25 pseudo-terminal (bench/terminal_bench.py's Game), its screen
kept by a terminal emulator (python3-pyte), and is measured in interleaved rounds: standing still
(no keys), then steered by one bot for all, which every TURN_INTERVAL seconds finds the head on the
screen (the head glyph's newest cell), looks at the free run ahead and on either side, and sends the
key of the longest (straight on while it is long enough). Figures: CPU standing still and steering
(from /proc/PID/schedstat), the key's time to the next output, and, for Zigzo and the floor, the
system calls of a tick standing still (strace -c -f, the difference of a short and a long run). Each
figure is printed with Zigzo's ratio to each peer and to the floor of the same run. Standing still is
also measured side by side: Zigzo and the floor running at the same time, each window of time
measured for both, so the machine's load (which moves the kernel's part of a wake) is the same for
the two; the ratio of each window is printed beside the interleaved rounds' figure.

Usage: bench/compare.py --binary build/release/main/zigzo --floor FLOOR_PROGRAM [--quick]
       (bench/compare.sh builds both and runs this with Debian's Python, which has pyte)
"""

from __future__ import annotations

import argparse
import codecs
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_bench as tb  # noqa: E402
from bench_common import machine  # noqa: E402

ROWS, COLUMNS = tb.ROWS, tb.COLUMNS
TICK = tb.TICK_PERIOD
TURN_INTERVAL = 0.3
LOOK_EVERY = 0.02
UP, DOWN, LEFT, RIGHT = (-1, 0), (1, 0), (0, -1), (0, 1)

# What each program is to the bot: how to start it, its head glyph, the keys of the four
# directions, how many columns a cell of its field takes, and what its head may run over.
PROGRAMS = {
    "Zigzo": {"start": [("C", 0.5)], "head": "\u25d8", "width": 2, "free": " ", "over": ("C R A S H", "P R E S S"),
              "keys": {UP: "'", DOWN: "/", LEFT: "Z", RIGHT: "X"}},
    "nsnake": {"start": [("\r", 1.0)], "head": "@", "width": 1, "free": " $",
               "keys": {UP: "\x1b[A", DOWN: "\x1b[B", LEFT: "\x1b[D", RIGHT: "\x1b[C"}},
    "worm": {"start": [], "head": "@", "width": 1, "free": " 0123456789", "steps_by_key": True,
             "keys": {UP: "k", DOWN: "j", LEFT: "h", RIGHT: "l"}},
    "floor": {"start": [], "head": None},
}


class EmulatedScreen:
    """A terminal for the program's bytes: pyte's screen, fed as Game feeds its own."""

    def __init__(self) -> None:
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")

    def feed(self, data: bytes) -> list:
        self.stream.feed(self.decoder.decode(data))
        return []

    def at(self, row: int, column: int) -> str:
        if not (0 <= row < ROWS and 0 <= column < COLUMNS):
            return "\u2588"
        return self.screen.buffer[row][column].data

    def find(self, glyph: str) -> set[tuple[int, int]]:
        return {(r, c) for r, line in self.screen.buffer.items() for c, ch in line.items() if ch.data == glyph}


class Bot:
    """Steers by the screen alone; the same rules for every game."""

    def __init__(self, program: dict, screen: EmulatedScreen) -> None:
        self.p, self.screen = program, screen
        self.seen = screen.find(program["head"])
        self.head = None
        self.direction = None

    def look(self) -> None:
        now = self.screen.find(self.p["head"])
        new = now - self.seen
        if new:
            head = min(new, key=lambda cell: abs(cell[0] - self.head[0]) + abs(cell[1] - self.head[1])) \
                if self.head else next(iter(new))
            if self.head and head != self.head:
                dr, dc = head[0] - self.head[0], head[1] - self.head[1]
                if abs(dr) + abs(dc) > 0:
                    self.direction = (max(-1, min(1, dr)), 0) if dr else (0, max(-1, min(1, dc)))
            self.head = head
        elif self.head is None and now:
            self.head = next(iter(now))
        self.seen = now

    def run(self, step: tuple[int, int]) -> int:
        width, n = self.p["width"], 0
        row, column = self.head
        while n < 40:
            row, column = row + step[0], column + step[1] * width
            if self.screen.at(row, column) not in self.p["free"]:
                break
            n += 1
        return n

    def key(self) -> tuple[str, bool] | None:
        """The key to send, and whether it turns."""
        self.look()
        if self.head is None:
            return None
        if self.direction is None:
            options = [UP, DOWN, LEFT, RIGHT]
        else:
            dr, dc = self.direction
            options = [self.direction, (dc, dr), (-dc, -dr)]
        ahead = self.run(options[0])
        if self.direction is not None and ahead >= 3:
            best = self.direction
        else:
            best = max(options, key=self.run)
        return self.p["keys"][best], best != self.direction


def start(name: str, argv: list[str], workdir: str) -> tb.Game:
    game = tb.Game(["/usr/bin/env", f"HOME={workdir}", *argv], workdir)
    game.screen = EmulatedScreen()
    game.pump(tb.now_ns() + int(1.5e9))
    for keys, wait in PROGRAMS[name]["start"]:
        game.key(keys)
        game.pump(tb.now_ns() + int(wait * 1e9))
    return game


def cpu_over(game: tb.Game, seconds: float, action=None) -> float | None:
    """% of one core over `seconds`, while action(deadline) runs (else reading the output only);
    nothing when the program ended meanwhile (a worm that ran into a wall)."""
    try:
        before = game.stats()
        deadline = before["t"] + int(seconds * 1e9)
        if action:
            action(deadline)
        game.pump(deadline)
        after = game.stats()
    except tb.BenchError:
        return None
    return 100.0 * (after["run_ns"] - before["run_ns"]) / (after["t"] - before["t"])


def side_by_side(argv: dict, workdir: str, windows: int, seconds: float) -> list[tuple[float, float]]:
    """Zigzo and the floor standing still at the same time: (floor, Zigzo) % of a core per window."""
    games = {}
    figures = []
    try:
        for name in ("floor", "Zigzo"):
            games[name] = start(name, argv[name], workdir)
        for _ in range(windows):
            before = {n: g.stats() for n, g in games.items()}
            deadline = max(b["t"] for b in before.values()) + int(seconds * 1e9)
            while tb.now_ns() < deadline:  # both read in turns: neither's output waits long
                for g in games.values():
                    g.pump(min(deadline, tb.now_ns() + int(0.05e9)))
            after = {n: g.stats() for n, g in games.items()}
            cpu = {n: 100.0 * (after[n]["run_ns"] - before[n]["run_ns"]) / (after[n]["t"] - before[n]["t"])
                   for n in games}
            figures.append((cpu["floor"], cpu["Zigzo"]))
    finally:
        for g in games.values():
            g.close()
    return figures


def steer(game: tb.Game, name: str, deadline: int, latencies: list[float], counts: dict) -> None:
    bot = Bot(PROGRAMS[name], game.screen)
    next_turn = tb.now_ns()
    while tb.now_ns() < deadline:
        # Between the keys of its pace the bot looks every LOOK_EVERY seconds, and turns at once
        # where the head would otherwise run into something.
        game.pump(min(deadline, next_turn, tb.now_ns() + int(LOOK_EVERY * 1e9)))
        if tb.now_ns() >= deadline:
            break
        shown = "\n".join(game.screen.screen.display)
        if any(text in shown for text in PROGRAMS[name].get("over", ())):
            counts["crashed"] = counts.get("crashed", 0) + 1  # the rest of the window: its crash screen
            game.pump(deadline)
            break
        if tb.now_ns() < next_turn:
            bot.look()
            if bot.head is None or bot.direction is None or bot.run(bot.direction) >= 2:
                continue
        next_turn = tb.now_ns() + int(TURN_INTERVAL * 1e9)
        choice = bot.key()
        if choice is None:
            continue
        key, turns = choice
        sent = game.key(key)
        counts["keys"] += 1
        chunk = game.pump(min(deadline, next_turn), stop=lambda c: True)
        # Timed: a key that turns (or, for a game that moves only by its keys, any key), to the
        # output that follows it.
        if chunk is not None and (turns or PROGRAMS[name].get("steps_by_key")):
            latencies.append((chunk.t - sent) / 1e6)


def strace_calls(argv: list[str], start_keys, workdir: str, seconds: float) -> int | None:
    """System calls of the program over its start and `seconds` standing still."""
    out = os.path.join(workdir, "strace.txt")
    game = tb.Game([shutil.which("strace"), "-f", "-c", "-o", out, *argv], workdir)
    game.screen = EmulatedScreen()
    try:
        game.pump(tb.now_ns() + int(1.5e9))
        for keys, wait in start_keys:
            game.key(keys)
            game.pump(tb.now_ns() + int(wait * 1e9))
        game.pump(tb.now_ns() + int(seconds * 1e9))
    finally:
        try:
            os.kill(game.pid, signal.SIGINT)  # strace stops, summing up what it saw
        except ProcessLookupError:
            pass
        game.close()
    try:
        with open(out) as f:
            total = [line for line in f if line.rstrip().endswith("total")]
        return int(total[-1].split()[3]) if total else None
    except (OSError, ValueError, IndexError):
        return None


def calls_per_tick(argv, start_keys, workdir) -> float | None:
    if not shutil.which("strace"):
        return None
    short = strace_calls(argv, start_keys, workdir, 1.0)
    long = strace_calls(argv, start_keys, workdir, 5.0)
    if short is None or long is None:
        return None
    return (long - short) / (4.0 / TICK)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--scores", default=os.path.join(os.path.dirname(__file__), "..", "data", "ZIGZO4.HST"))
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    rounds, idle_s, steer_s = (1, 3.0, 3.0) if args.quick else (3, 10.0, 10.0)
    argv = {"Zigzo": [os.path.abspath(args.binary)], "nsnake": [shutil.which("nsnake") or "/usr/games/nsnake"],
            "worm": [shutil.which("worm") or "/usr/games/worm"], "floor": [os.path.abspath(args.floor)]}
    for name, command in argv.items():
        if not os.access(command[0], os.X_OK):
            print(f"compare: no {name} at {command[0]} (tools/setup.sh bench installs the peers)", file=sys.stderr)
            return 2
    workdir = tempfile.mkdtemp(prefix="zigzo-compare-")
    shutil.copy(args.scores, os.path.join(workdir, "ZIGZO4.HST"))
    load = os.getloadavg()[0]
    idle = {n: [] for n in argv}
    steering = {n: [] for n in argv if n != "floor"}
    latency = {n: [] for n in argv if n != "floor"}
    keys = {n: {"keys": 0} for n in argv}
    ended = {n: 0 for n in argv}
    print(f"compare: {rounds} round(s) of {', '.join(argv)} (about {rounds * 75 + (2 if args.quick else 6) * idle_s + 5:.0f} s)...", file=sys.stderr, flush=True)
    try:
        for _ in range(rounds):
            for name in argv:
                game = start(name, argv[name], workdir)
                try:
                    figure = cpu_over(game, idle_s)
                    if figure is not None:
                        idle[name].append(figure)
                    if name != "floor" and figure is not None:
                        figure = cpu_over(game, steer_s, lambda d: steer(game, name, d, latency[name], keys[name]))
                        if figure is not None:
                            steering[name].append(figure)
                        else:
                            ended[name] += 1
                finally:
                    game.close()
        together = side_by_side(argv, workdir, 2 if args.quick else 6, idle_s)
        calls = {n: calls_per_tick(argv[n], PROGRAMS[n]["start"], workdir) for n in ("Zigzo", "floor")}
        cat = tb.pty_round_trip(workdir, 50 if args.quick else 200)
    except tb.BenchError as e:
        print(f"compare: FAILED: {e}", file=sys.stderr)
        return 1
    finally:
        tb.close_all_games()
        shutil.rmtree(workdir, ignore_errors=True)

    def ratio(a, b):
        return f"{a / b:.3g} x" if b else "-"

    names = ["nsnake", "worm", "floor", "Zigzo"]
    print()
    print(f"Zigzo beside its peers in an {COLUMNS} x {ROWS} pseudo-terminal, {rounds} interleaved round(s): "
          f"{os.path.relpath(args.binary)} ({tb.build_type(os.path.abspath(args.binary))})")
    print(f"Machine: {machine()}; load average {load:.1f} at the start, {os.getloadavg()[0]:.1f} at the end")
    print()
    print("| figure | " + " | ".join(names) + " | Zigzo / floor | Zigzo / nsnake | Zigzo / worm |")
    print("|---|" + "---|" * (len(names) + 3))

    def row(label, values, fmt):
        cells = [fmt(values[n]) if values.get(n) is not None else "-" for n in names]
        z = values.get("Zigzo")
        ratios = [ratio(z, values[n]) if z is not None and values.get(n) is not None else "-"
                  for n in ("floor", "nsnake", "worm")]
        print(f"| {label} | " + " | ".join(cells) + " | " + " | ".join(ratios) + " |")

    med = lambda d: {n: statistics.median(v) for n, v in d.items() if v}  # noqa: E731
    row(f"CPU standing still ({idle_s:.0f} s), % of a core", med(idle), lambda v: f"{v:.3f}")
    row("system calls a tick standing still", calls, lambda v: f"{v:.1f}")
    row(f"CPU steering ({steer_s:.0f} s, a key every {TURN_INTERVAL} s), % of a core", med(steering),
        lambda v: f"{v:.3f}")
    lat = med(latency)
    if cat:
        lat["floor"] = statistics.median(cat)
    row("key to the next output, median, ms (floor: cat)", lat, lambda v: f"{v:.2f}")
    print()
    print("Per round, CPU standing still: " + "; ".join(
        f"{n} " + ", ".join(f"{v:.3f}" for v in idle[n]) for n in names) + ".")
    if together:
        floor_cpu, zigzo_cpu = statistics.median(f for f, _ in together), statistics.median(z for _, z in together)
        print(f"Standing still side by side ({len(together)} windows of {idle_s:.0f} s, Zigzo and the floor at the same "
              f"time): floor {floor_cpu:.3f}, Zigzo {zigzo_cpu:.3f} % of a core (medians), Zigzo / floor "
              f"{statistics.median(z / f for f, z in together if f):.2f} x (median of the windows' ratios; "
              f"windows: " + ", ".join(f"{z / f:.2f}" if f else "-" for f, z in together) + "; the sums: "
              f"{sum(z for _, z in together) / max(1e-9, sum(f for f, _ in together)):.2f} x).")
    print("Keys sent steering: " + ", ".join(f"{n} {keys[n]['keys']}" for n in names if n != "floor") +
          "; keys answered by output: " + ", ".join(f"{n} {len(latency[n])}" for n in names if n != "floor") +
          "; rounds whose game ended while steered (not counted): " +
          ", ".join(f"{n} {ended[n]}" for n in names if n != "floor") +
          "; rounds that crashed while steered (the rest of the window on the crash screen): " +
          ", ".join(f"{n} {keys[n].get('crashed', 0)}" for n in names if n != "floor") + ".")
    return 0


if __name__ == "__main__":
    sys.exit(main())
