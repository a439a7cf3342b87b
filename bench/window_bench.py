#!/usr/bin/env python3
"""zigzo-window as a desktop shows it, in an X server of its own (Xvfb).

Runs the real game binary with ZIGZO_WINDOW_TRACE, which makes it log a monotonic timestamp for
every key it takes from the window system and every frame it has presented (after
SDL_RenderPresent returns). Plays it with xdotool as a player would and prints one table of
figures beside their targets: CPU time and wakeups standing still and while steering, frames
presented, the latency from a key to the frame it causes, the time from launch to the first frame
and the peak resident memory; the X server's CPU standing still, with the cursor blinking (the
closing screen) and while steering. Each figure is taken twice: with the game's default, SDL's software
renderer drawing into the window's memory, and with SDL_RENDER_DRIVER=opengl (on Xvfb that is
Mesa's software rasteriser, llvmpipe). A measurement, not a test: the exit status is 0 whenever the
run completed.

Usage: bench/window_bench.py --binary build/release/main/zigzo-window [--scores data/ZIGZO4.HST]
       (bench/window_bench.sh builds the release binary and runs this)

CPU time is the sum over all the game's threads of /proc/PID/task/*/schedstat; wakeups are the
voluntary and involuntary context switches of all its threads. Python 3 standard library only, with
tests/e2e/xwindow.py for the X server, the keys and the screenshots.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import statistics
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import xwindow  # noqa: E402
from bench_common import machine, percentile, process_stats  # noqa: E402

IDLE_SECONDS = 10.0
STEER_SECONDS = 10.0
TURN_INTERVAL = 0.3
MIN_TURNS = 40
HARD_LIMIT_SECONDS = 120  # each configuration, whatever happens
FIELD_ROWS = range(7, 22)  # interior of the wall frame, game rows and columns from 1
FIELD_COLUMNS = range(2, 40)
STEPS = {"Z": (0, -1), "X": (0, 1), "'": (-1, 0), "/": (1, 0)}  # key: (row step, column step)
REVERSE = {"Z": "X", "X": "Z", "'": "/", "/": "'"}
TRAIL_GREEN = (0x55, 0xFF, 0x55)
LARGE_SCREENS = [(1920, 1080), (3840, 2160)]  # the window opens at 2 and 5 times the frame

CONFIGURATIONS = {
    "SDL's software renderer (the default)": {},
    "OpenGL (SDL_RENDER_DRIVER=opengl)": {"SDL_RENDER_DRIVER": "opengl"},
}


class BenchError(Exception):
    pass


def stats(pid: int) -> dict:
    """The process's figures (bench_common.process_stats) with its context switches of both kinds."""
    figures = process_stats(pid)
    figures["switches"] = figures["voluntary"] + figures["involuntary"]
    return figures


def server_ns(server: xwindow.XServer) -> int:
    """CPU nanoseconds the X server has run."""
    with open(f"/proc/{server.process.pid}/schedstat") as f:
        return int(f.read().split()[0])


def read_trace(path: pathlib.Path) -> list[tuple[str, int]]:
    """(kind, monotonic ns) of every line written so far."""
    events = []
    try:
        text = path.read_text()
    except FileNotFoundError:
        return events
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[1].isdigit():
            events.append((parts[0], int(parts[1]) * 1000))
    return events


class Field:
    """The play field read from a screenshot: which interior cells hold anything, which are trail."""

    def __init__(self, game: xwindow.WindowGame):
        x, y, width, height = game.geometry()
        left, top, k = xwindow.frame_area(width, height)
        image = game.server.screenshot()
        self.taken: set[tuple[int, int]] = set()
        self.trail: set[tuple[int, int]] = set()
        green = None
        for row in list(FIELD_ROWS) + [5]:
            for dy in range(0, 16 * k, k):
                values = image.row(y + top + (row - 1) * 16 * k + dy, x + left, xwindow.FRAME_WIDTH * k)
                for column in FIELD_COLUMNS if row != 5 else range(15, 26):
                    cell = values[(column - 1) * 16 * k:column * 16 * k]
                    for value in set(cell):
                        rgb = image.rgb(value)
                        if rgb != (0, 0, 0):
                            self.taken.add((row, column))
                            if rgb == TRAIL_GREEN:
                                self.trail.add((row, column))
        self.crashed = any(cell[0] == 5 for cell in self.taken)  # "PRESS SPACE" shows on row 5

    def free(self, cell: tuple[int, int]) -> bool:
        return cell[0] in FIELD_ROWS and cell[1] in FIELD_COLUMNS and cell not in self.taken

    def run(self, cell: tuple[int, int], key: str) -> int:
        """Free cells in a row from `cell` in the key's direction."""
        dr, dc = STEPS[key]
        n = 0
        while self.free((cell[0] + dr * (n + 1), cell[1] + dc * (n + 1))):
            n += 1
        return n


class Session:
    """One zigzo-window with its trace file."""

    def __init__(self, server: xwindow.XServer, binary: str, scores: str, env: dict, workdir: str):
        self.trace = pathlib.Path(tempfile.mkstemp(prefix="trace-", dir=workdir)[1])
        self.launched = time.monotonic_ns()
        self.game = xwindow.WindowGame(server, binary, scores, {**env, "ZIGZO_WINDOW_TRACE": str(self.trace)},
                                       settings="cells = 8\n")  # the field is read in 8-dot cells
        self.pid = self.game.process.pid

    def frames_since(self, ns: int) -> int:
        return sum(1 for kind, t in read_trace(self.trace) if kind == "frame" and t >= ns)

    def start_classic(self) -> tuple[int, int]:
        """Starts a Classic game; returns the head's cell."""
        self.game.wait_for("Press either C or L")
        self.game.type("C")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            field = Field(self.game)
            if len(field.trail) == 1:
                return next(iter(field.trail))
            time.sleep(0.05)
        raise BenchError("the Classic game did not start")

    def close(self):
        self.game.close()


def head_of(field: Field, turn_cell: tuple[int, int], key: str) -> tuple[int, int]:
    """The head: the farthest trail cell in a row from the cell of the last turn."""
    dr, dc = STEPS[key]
    head = turn_cell
    while (head[0] + dr, head[1] + dc) in field.trail:
        head = (head[0] + dr, head[1] + dc)
    return head


def still(session: Session, server: xwindow.XServer) -> dict:
    """The game and the X server over IDLE_SECONDS of a screen that waits for a key."""
    time.sleep(0.5)
    before, before_server = stats(session.pid), server_ns(server)
    time.sleep(IDLE_SECONDS)
    after, after_server = stats(session.pid), server_ns(server)
    seconds = (after["t"] - before["t"]) / 1e9
    return {"seconds": seconds, "cpu": (after["run_ns"] - before["run_ns"]) / (seconds * 1e9) * 100,
            "server_cpu": (after_server - before_server) / (seconds * 1e9) * 100,
            "wakeups": (after["switches"] - before["switches"]) / seconds,
            "frames": session.frames_since(before["t"]), "threads": after["threads"], "hwm_kib": after["hwm_kib"]}


def measure(server, binary, scores, env, workdir) -> dict:
    record = {"steer_ns": 0, "steer_run_ns": 0, "steer_switches": 0, "steer_frames": 0, "turns": 0,
              "games": 0, "latency_ms": [], "launch_ms": [], "hwm_kib": 0}
    hard_deadline = time.monotonic() + HARD_LIMIT_SECONDS

    session = Session(server, binary, scores, env, workdir)
    try:
        # Launch to the first frame presented.
        deadline = time.monotonic() + 10
        while not any(kind == "frame" for kind, _ in read_trace(session.trace)):
            if time.monotonic() > deadline:
                raise BenchError("no frame within 10 s")
            time.sleep(0.005)
        first = next(t for kind, t in read_trace(session.trace) if kind == "frame")
        record["first_frame_ms"] = (first - session.launched) / 1e6

        # Standing still: the game runs, the head waits for its first key, nothing changes.
        head = session.start_classic()
        record["idle"] = still(session, server)
        record["hwm_kib"] = max(record["hwm_kib"], record["idle"]["hwm_kib"])
    except BaseException:
        session.close()
        raise


    # Steering: a turn every 0.3 s to the side with the most room; a new game after each crash.
    while record["steer_ns"] < STEER_SECONDS * 1e9 or record["turns"] < MIN_TURNS:
        if time.monotonic() > hard_deadline:
            raise BenchError("steering did not give enough turns in time")
        if session is None:
            session = Session(server, binary, scores, env, workdir)
            try:
                head = session.start_classic()
            except BaseException:
                session.close()
                raise
        turn_cell = head
        record["games"] += 1
        key = None
        start = stats(session.pid)
        start_server = server_ns(server)
        field = Field(session.game)
        while not field.crashed:
            head = head_of(field, turn_cell, key) if key else turn_cell
            options = [k for k in STEPS if k != key and (key is None or k != REVERSE[key])]
            best = max(options, key=lambda k: field.run(head, k))
            if key is None or field.run(head, best) >= 2 or field.run(head, key) <= 1:
                session.game.type(best)
                key, turn_cell = best, head
                record["turns"] += 1
            time.sleep(TURN_INTERVAL)
            field = Field(session.game)
            if record["steer_ns"] + (time.monotonic_ns() - start["t"]) > STEER_SECONDS * 1e9 and \
                    record["turns"] >= MIN_TURNS:
                break
        end = stats(session.pid)
        record["steer_server_ns"] = record.get("steer_server_ns", 0) + server_ns(server) - start_server
        record["steer_ns"] += end["t"] - start["t"]
        record["steer_run_ns"] += end["run_ns"] - start["run_ns"]
        record["steer_switches"] += end["switches"] - start["switches"]
        record["steer_frames"] += session.frames_since(start["t"])
        record["steer_threads"] = end["threads"]
        record["hwm_kib"] = max(record["hwm_kib"], end["hwm_kib"])
        # Each key to the first frame presented after it.
        events = read_trace(session.trace)
        for i, (kind, t) in enumerate(events):
            if kind == "key" and t >= start["t"]:
                later = next((u for k, u in events[i + 1:] if k == "frame"), None)
                if later is not None:
                    record["latency_ms"].append((later - t) / 1e6)
        session.close()
        session = None

    # The closing screen, where nothing but the line editor's cursor blinks (a frame at each edge);
    # alone on the server, so that the keys go to it.
    blinking = Session(server, binary, scores, env, workdir)
    try:
        blinking.game.wait_for("Press either C or L")
        blinking.game.type("Q")
        blinking.game.wait_for("Press enter to finish")
        record["blinking"] = still(blinking, server)
    finally:
        blinking.close()
    return record


def measure_large(binary, scores, env, workdir, screen) -> dict:
    """A window at the largest whole scale of a large screen: CPU per frame of the game and of the X
    server while the head runs up into the wall and the crash text flashes (a frame every tick)."""
    server = xwindow.XServer(*screen)
    try:
        session = Session(server, binary, scores, env, workdir)
        try:
            session.start_classic()
            session.game.type("'")
            time.sleep(0.2)
            x_before = server_ns(server)
            before = stats(session.pid)
            time.sleep(3.0)
            after = stats(session.pid)
            x_after = server_ns(server)
            frames = max(1, session.frames_since(before["t"]))
            width, height = session.game.geometry()[2:]
            return {"window": f"{width} x {height}", "frames": frames,
                    "game_ms": (after["run_ns"] - before["run_ns"]) / frames / 1e6,
                    "server_ms": (x_after - x_before) / frames / 1e6}
        finally:
            session.close()
    finally:
        server.close()


def report(records: dict) -> None:
    names = list(records)
    print(f"\n{machine()}, load average {os.getloadavg()[0]:.1f}; Xvfb 1024 x 768 x 24, window 640 x 400\n")
    print("| figure | " + " | ".join(names) + " | target |")
    print("|---|" + "---|" * len(names) + "---|")

    def row(label, cells, target):
        print(f"| {label} | " + " | ".join(cells) + f" | {target} |")

    row(f"CPU, standing still ({IDLE_SECONDS:.0f} s)", [f"{r['idle']['cpu']:.3f}% of one core" for r in records.values()],
        "<= 0.2%")
    row("X server CPU, standing still", [f"{r['idle']['server_cpu']:.3f}%" for r in records.values()], "-")
    row("wakeups, standing still", [f"{r['idle']['wakeups']:.1f}/s" for r in records.values()], "<= 12/s")
    row("frames presented, standing still", [str(r["idle"]["frames"]) for r in records.values()], "0")
    row("CPU, the cursor blinking (closing screen)", [f"{r['blinking']['cpu']:.3f}%" for r in records.values()], "-")
    row("X server CPU, the cursor blinking", [f"{r['blinking']['server_cpu']:.3f}%" for r in records.values()],
        "<= 0.16%")
    row("wakeups, the cursor blinking", [f"{r['blinking']['wakeups']:.1f}/s" for r in records.values()], "-")
    row("CPU, steering", [f"{r['steer_run_ns'] / r['steer_ns'] * 100:.2f}% of one core ({r['turns']} turns, "
                          f"{r['steer_ns'] / 1e9:.1f} s)" for r in records.values()], "-")
    row("X server CPU, steering", [f"{r['steer_server_ns'] / r['steer_ns'] * 100:.2f}%" for r in records.values()],
        "-")
    row("wakeups, steering", [f"{r['steer_switches'] / r['steer_ns'] * 1e9:.1f}/s" for r in records.values()], "-")
    row("frames presented, steering", [f"{r['steer_frames'] / r['steer_ns'] * 1e9:.1f}/s" for r in records.values()],
        "one a step")
    row("key taken to frame presented, median",
        [f"{statistics.median(r['latency_ms']):.3f} ms ({len(r['latency_ms'])} keys)" for r in records.values()],
        "<= 2 ms")
    row("key taken to frame presented, 99th percentile",
        [f"{percentile(r['latency_ms'], 0.99):.3f} ms" for r in records.values()], "-")
    row("launch to the first frame", [f"{r['first_frame_ms']:.1f} ms" for r in records.values()], "<= 150 ms")
    row("peak resident memory (VmHWM)", [f"{r['hwm_kib'] / 1024:.1f} MiB" for r in records.values()], "-")
    row("threads", [str(r["idle"]["threads"]) for r in records.values()], "-")
    for i, screen in enumerate(LARGE_SCREENS):
        window = next(iter(records.values()))["large"][i]["window"]
        row(f"CPU a frame, window {window} (screen {screen[0]} x {screen[1]}): game / X server",
            [f"{r['large'][i]['game_ms']:.2f} / {r['large'][i]['server_ms']:.2f} ms" for r in records.values()], "-")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--scores", default=str(pathlib.Path(__file__).resolve().parent.parent / "data" / "ZIGZO4.HST"))
    args = parser.parse_args()
    missing = xwindow.missing_tools()
    if missing:
        print(f"window_bench: {', '.join(missing)} missing (tools/setup.sh --test installs them)", file=sys.stderr)
        return 2
    records = {}
    with tempfile.TemporaryDirectory(prefix="zigzo-window-bench-") as workdir:
        server = xwindow.XServer()
        try:
            for name, env in CONFIGURATIONS.items():
                print(f"window_bench: {name} ...", file=sys.stderr)
                records[name] = measure(server, args.binary, args.scores, env, workdir)
                records[name]["large"] = [measure_large(args.binary, args.scores, env, workdir, screen)
                                          for screen in LARGE_SCREENS]
        except BenchError as error:
            print(f"window_bench: {error}", file=sys.stderr)
            return 1
        finally:
            server.close()
    report(records)
    return 0


if __name__ == "__main__":
    sys.exit(main())
