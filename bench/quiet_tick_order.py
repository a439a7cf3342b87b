#!/usr/bin/env python3
"""Writes main/quiet_tick.order: the functions of the terminal game that a quiet tick runs.

Runs the release game (build/release/main/zigzo, built with each function in a section of its own)
under callgrind in an 80 x 25 pseudo-terminal (bench/terminal_bench.py's Game), starts a Classic
game, leaves it standing still and counts only the 10 s after it has settled (callgrind_control
zeroes the counts, then dumps them). Every function of the game's own executable that ran in those
ticks is listed, the most often run first, as the section gold's --section-ordering-file places:
the link then lays them out together. Also prints how many cache lines and pages of code a tick
runs in each object (the game, the C library), as callgrind saw them.

Usage: bench/quiet_tick_order.py [--binary build/release/main/zigzo] [--output main/quiet_tick.order]
       (needs valgrind; a measuring tool, not a test)
"""

from __future__ import annotations

import argparse
import bisect
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_bench as tb  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
HEADER_END = ".text."  # the list starts at the first section name; the comment above it is kept


def profile(binary: str, out: str, workdir: str, seconds: float) -> None:
    game = tb.Game(["/usr/bin/env", f"HOME={workdir}", shutil.which("valgrind"), "--tool=callgrind",
                    "--dump-instr=yes", f"--callgrind-out-file={out}", binary], workdir)
    try:
        game.pump(tb.now_ns() + int(4e9))  # valgrind starts slowly
        game.key("C")
        game.pump(tb.now_ns() + int(2e9))
        subprocess.run(["callgrind_control", "-z", str(game.pid)], check=True, capture_output=True)
        game.pump(tb.now_ns() + int(seconds * 1e9))
        subprocess.run(["callgrind_control", "-d", str(game.pid)], check=True, capture_output=True)
    finally:
        game.close()


def executed(path: str) -> dict[str, collections.Counter]:
    """Each object's instruction addresses and how often each ran, from a callgrind dump made with
    --dump-instr=yes."""
    names: dict[tuple[str, str], str] = {}
    hits: dict[str, collections.Counter] = collections.defaultdict(collections.Counter)
    ob, position, after_call = None, 0, False
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            m = re.match(r"^(c?(?:ob|fn|fl|fi|fe))=\((\d+)\)(?: (.*))?$", line)
            if m:
                kind, number, name = m.groups()
                kind = kind.lstrip("c")
                if name:
                    names[(kind, number)] = name
                if m.group(1) == "ob":
                    ob = names.get(("ob", number))
                continue
            if line.startswith("calls="):
                after_call = True  # the next line is the call's inclusive cost, not this object's
                continue
            fields = line.split()
            if not fields:
                continue
            token = fields[0]
            if token.startswith("0x"):
                position = int(token, 16)
            elif token[:1] in "+-" and token[1:].isdigit():
                position += int(token)
            elif token != "*":
                continue
            count = 0 if after_call else (int(fields[-1]) if len(fields) >= 3 else 0)
            after_call = False
            if ob:
                hits[ob][position] += count
    return hits


def waits(path: str) -> int:
    """How many times epoll_wait (or poll) was called: the ticks of the run."""
    text = subprocess.run(["callgrind_annotate", "--threshold=100", "--tree=caller", path],
                          capture_output=True, text=True).stdout
    counts = [int(m.group(1).replace(",", "")) for m in re.finditer(r"=> \S*:(?:epoll_wait|poll) \(([\d,]+)x\)", text)]
    return max(counts, default=0)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "main", "zigzo"))
    parser.add_argument("--output", default=os.path.join(ROOT, "main", "quiet_tick.order"))
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    if not shutil.which("valgrind"):
        print("quiet_tick_order: valgrind is needed", file=sys.stderr)
        return 2
    binary = os.path.abspath(args.binary)
    workdir = tempfile.mkdtemp(prefix="zigzo-quiet-tick-")
    try:
        shutil.copy(os.path.join(ROOT, "data", "ZIGZO4.HST"), workdir)
        out = os.path.join(workdir, "callgrind.out")
        profile(binary, out, workdir, args.seconds)
        dumps = sorted(p for p in os.listdir(workdir) if p.startswith("callgrind.out."))
        if not dumps:
            print("quiet_tick_order: callgrind wrote no dump", file=sys.stderr)
            return 1
        dump = os.path.join(workdir, dumps[-1])
        ticks = waits(dump)
        hits = executed(dump)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    if ticks == 0:
        print("quiet_tick_order: no waits seen", file=sys.stderr)
        return 1
    for ob, counts in sorted(hits.items()):
        every = [a for a, n in counts.items() if n >= 0.9 * ticks]
        if every:
            print(f"{os.path.basename(ob)}: {len({a >> 6 for a in every})} lines in "
                  f"{len({a >> 12 for a in every})} pages of code every tick")
    # The game's functions that ran, by the count of their most run instruction.
    symbols = []
    nm = subprocess.run(["nm", "-S", "--defined-only", binary], capture_output=True, text=True, check=True).stdout
    for line in nm.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTwW":
            symbols.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    symbols.sort()
    starts = [s[0] for s in symbols]
    ran: collections.Counter = collections.Counter()
    for ob, counts in hits.items():
        if os.path.realpath(ob) != os.path.realpath(binary):
            continue
        for address, n in counts.items():
            i = bisect.bisect_right(starts, address) - 1
            if i >= 0 and address < symbols[i][0] + symbols[i][1] and n > 0:
                ran[symbols[i][2]] = max(ran[symbols[i][2]], n)
    # Long functions of which a tick runs a few lines go last, so they split no short ones apart.
    sizes = {name: size for _, size, name in symbols}
    order = sorted(ran, key=lambda name: (sizes[name] > 2048, -ran[name]))
    header = []
    if os.path.exists(args.output):
        with open(args.output) as f:
            for line in f:
                if line.startswith(HEADER_END):
                    break
                header.append(line)
    with open(args.output, "w") as f:
        f.writelines(header)
        for name in order:
            f.write(f".text.{name}\n")
    print(f"quiet_tick_order: {len(order)} functions in {ticks} ticks, written to {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
