#!/usr/bin/env python3
"""The user time of one quiet wake: the game standing still beside the floor programs.

Each program runs in its own 80 x 25 pseudo-terminal (bench/terminal_bench.py's Game) with
bench/tick_cycles.c preloaded, which logs the time-stamp counter at each wait's entry and return.
A Classic game is started and left standing still (no keys); the floors (bench/floor_tick.c, and
with --clock the same reading the clock once a wake) only wait. In interleaved rounds, the order
turned each round, each program is measured for SECONDS after a second to settle. Figures per
program: the median of the counter from a wait's return (one that timed out: a quiet tick) to the
next wait's entry, in cycles and µs (the program's own time between two waits, almost all of it in
user space), and its whole CPU a wake from /proc/PID/schedstat (the kernel's part of the wake too),
with the ratio to the floor.

Usage: bench/tick_cycles.py --preload LIB --floor FLOOR [--binary [NAME=]PATH]... [--rounds N]
       [--seconds S] (bench/tick_cycles.sh builds the library, the floor and the release game)
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_bench as tb  # noqa: E402
from bench_common import machine, process_stats  # noqa: E402

HEADER = struct.Struct("<QQ")
RECORD = struct.Struct("<QQq")


def read_log(path: str) -> tuple[int, list[tuple[int, int, int]]]:
    with open(path, "rb") as f:
        data = f.read()
    count, hz = HEADER.unpack_from(data, 0)
    return hz, [RECORD.unpack_from(data, HEADER.size + i * RECORD.size) for i in range(count)]


def measure(name: str, argv: list[str], start_keys: list[str], lib: str, workdir: str, seconds: float) -> dict:
    log = os.path.join(workdir, f"{name}.log")
    game = tb.Game(["/usr/bin/env", f"HOME={workdir}", f"LD_PRELOAD={lib}", f"TICK_CYCLES_LOG={log}", *argv],
                   workdir)
    try:
        game.pump(tb.now_ns() + int(1.5e9))
        for keys in start_keys:
            game.key(keys)
        game.pump(tb.now_ns() + int(1.0e9))
        first = len(read_log(log)[1])
        before = process_stats(game.pid)
        game.pump(before["t"] + int(seconds * 1e9))
        after = process_stats(game.pid)
        hz, records = read_log(log)
    finally:
        game.close()
    records = records[first:]
    # A wake: from a wait that timed out to the next wait.
    user = [records[i + 1][0] - records[i][1] for i in range(len(records) - 1) if records[i][2] == 0]
    wakes = after["voluntary"] - before["voluntary"]
    return {"hz": hz, "user": user, "wakes": wakes, "involuntary": after["involuntary"] - before["involuntary"],
            "cpu_us": (after["run_ns"] - before["run_ns"]) / 1e3 / max(1, wakes),
            "rate": wakes / ((after["t"] - before["t"]) / 1e9)}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--preload", required=True, help="bench/tick_cycles.c built as a shared library")
    parser.add_argument("--floor", required=True, help="bench/floor_tick.c built")
    parser.add_argument("--binary", action="append", default=[],
                        help="[NAME=]PATH of a zigzo to measure (again for several builds side by side)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    programs: dict[str, tuple[list[str], list[str]]] = {
        "floor": ([os.path.abspath(args.floor)], []),
        "floor reading the clock": ([os.path.abspath(args.floor), "--clock"], []),
    }
    for entry in args.binary or ["build/release/main/zigzo"]:
        name, _, path = entry.rpartition("=")
        name = name or ("Zigzo" if len(args.binary) <= 1 else path)
        if not os.access(path, os.X_OK):
            print(f"tick_cycles: no program at {path}", file=sys.stderr)
            return 2
        programs[name] = ([os.path.abspath(path)], ["C"])
    workdir = tempfile.mkdtemp(prefix="zigzo-tick-cycles-")
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "ZIGZO4.HST"),
                os.path.join(workdir, "ZIGZO4.HST"))
    load = os.getloadavg()[0]
    names = list(programs)
    results = {n: [] for n in names}
    print(f"tick_cycles: {args.rounds} round(s) of {', '.join(names)} "
          f"(about {args.rounds * len(names) * (args.seconds + 3):.0f} s)...", file=sys.stderr, flush=True)
    try:
        for r in range(args.rounds):
            order = names[r % len(names):] + names[:r % len(names)]
            for name in order:
                argv, keys = programs[name]
                results[name].append(measure(name, argv, keys, os.path.abspath(args.preload), workdir, args.seconds))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"{machine()}, load average {load:.1f} at the start and {os.getloadavg()[0]:.1f} at the end; "
          f"{args.rounds} rounds of {args.seconds:g} s standing still")
    print()
    print("| program | user cycles a quiet wake, median | µs | rounds' medians (cycles) | mean (cycles) | "
          "CPU a wake (schedstat), µs, median of rounds | / floor | wakes a second | involuntary switches |")
    print("|---|---|---|---|---|---|---|---|---|")
    floor_cpu = statistics.median(r["cpu_us"] for r in results["floor"])
    for name in names:
        rounds = results[name]
        user = [c for r in rounds for c in r["user"]]
        hz = statistics.median(r["hz"] for r in rounds) or 1
        cycles = statistics.median(user) if user else float("nan")
        mean = statistics.fmean(user) if user else float("nan")
        cpu = statistics.median(r["cpu_us"] for r in rounds)
        per_round = ", ".join(f"{statistics.median(r['user']):,.0f}" if r["user"] else "-" for r in rounds)
        cpu_rounds = ", ".join(f"{r['cpu_us']:.1f}" for r in rounds)
        rate = statistics.median(r["rate"] for r in rounds)
        print(f"| {name} | {cycles:,.0f} | {cycles / hz * 1e6:.1f} | {per_round} | {mean:,.0f} | {cpu:.1f} ({cpu_rounds}) | "
              f"{cpu / floor_cpu:.2f} x | {rate:.1f} | {sum(r['involuntary'] for r in rounds)} |")
    print()
    ghz = statistics.median(r["hz"] for r in results["floor"]) / 1e9
    wakes = sum(len(r["user"]) for r in results["floor"])
    print(f"The time-stamp counter runs at {ghz:.3f} GHz (against the monotonic clock); {wakes} quiet wakes of the floor.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
