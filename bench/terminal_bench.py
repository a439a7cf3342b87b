#!/usr/bin/env python3
"""Zigzo as a player's terminal sees it.

Runs the real game binary in an 80 x 25 pseudo-terminal (TERM=xterm-256color, the UTF-8 locale
C.UTF-8; COLORTERM passed on, so COLORTERM=truecolor measures 24-bit colours), plays it through the
master side as a player would, and prints one table of figures: CPU time and wakeups standing still
and while steering, bytes sent per tick, key-to-screen latency, the tick period, the time to the
title screen and the peak resident memory, beside their targets, with the machine they were taken
on. The figures are measurements, not tests: the exit status is 0 whenever the run completed.

Usage: bench/terminal_bench.py --binary build/release/main/zigzo [--scores data/ZIGZO4.HST]
       (bench/terminal_bench.sh builds the release binary and runs this)

Python 3.11 standard library only. The game runs in its own session with the pseudo-terminal as its
controlling terminal; whatever happens, every game started is ended (Ctrl+C, then SIGKILL) and
reaped before this script exits, and the game dies with this script if it is killed.
"""

from __future__ import annotations

import argparse
import collections
import ctypes
import fcntl
import os
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

from bench_common import machine, percentile

# --- what the game is -------------------------------------------------------------------------

PC_TICK = 0.05492549321979919  # seconds of one PC timer tick
TICK_PERIOD = 2 * PC_TICK  # a game tick without keys: two clock steps
TRAIL = "\u25d8"  # the head and trail glyph
ROWS, COLUMNS = 25, 80  # the pseudo-terminal; the wide layout puts each game cell in two columns
TITLE_LINE = "Press either C or L to play, Q to quit"
FIELD_ROWS = range(7, 22)  # interior of the wall frame, game rows and columns
FIELD_COLUMNS = range(2, 40)
STEER = {"Z": (0, -1), "X": (0, 1), "'": (-1, 0), "/": (1, 0)}  # key: (row step, column step)
KEY_OF = {step: key for key, step in STEER.items()}

# --- how long each part runs ------------------------------------------------------------------

IDLE_SECONDS = 10.0
STEER_SECONDS = 10.0
TURN_INTERVAL = 0.3
MIN_LATENCY_KEYS = 100
MIN_CLEAN_TICKS = 60
BASELINE_KEYS = 200
HARD_LIMIT_SECONDS = 150  # the whole run, whatever happens

TARGETS = {
    "cpu_idle": 0.2,  # % of one core
    "cpu_steer": 0.5,
    "wake_idle": 12.0,  # per second
    "bytes_still": 0,
    "bytes_step": 40,
    "lat_median": 0.5,  # ms
    "lat_p99": 2.0,
    "tick_error": 1.0,  # % of TICK_PERIOD
    "title": 50.0,  # ms
    "rss": 8.0,  # MiB
}


class BenchError(Exception):
    """A failure of the run itself: the message says what went wrong."""


def now_ns() -> int:
    return time.perf_counter_ns()


def local_seconds() -> float:
    """Seconds since local midnight, as the game reads its clock."""
    wall = time.time()
    return (wall + time.localtime(wall).tm_gmtoff) % 86400.0


# --- the terminal: what the game's bytes put on the screen ------------------------------------


class Screen:
    """The little of a terminal the game uses: CUP, CUU/CUD/CUF/CUB, ED 2, SGR (ignored),
    DECSET/DECRST (ignored), UTF-8 text without automatic wrap. Records every trail glyph drawn, in
    game cells."""

    def __init__(self) -> None:
        self.cells = [[" "] * COLUMNS for _ in range(ROWS)]
        self.row = 1
        self.column = 1
        self.pending = b""

    def feed(self, data: bytes) -> list[tuple[int, int]]:
        heads: list[tuple[int, int]] = []
        buf = self.pending + data
        i, n = 0, len(buf)
        while i < n:
            b = buf[i]
            if b == 0x1B:
                if i + 1 >= n:
                    break
                if buf[i + 1] != 0x5B:  # ESC x
                    i += 2
                    continue
                j = i + 2
                while j < n and not 0x40 <= buf[j] <= 0x7E:
                    j += 1
                if j >= n:
                    break
                self._control(buf[i + 2 : j].decode("ascii", "replace"), chr(buf[j]))
                i = j + 1
            elif b < 0x20 or b == 0x7F:
                i += 1
            else:
                size = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                if i + size > n:
                    break
                glyph = buf[i : i + size].decode("utf-8", "replace")
                if 1 <= self.row <= ROWS and 1 <= self.column <= COLUMNS:
                    self.cells[self.row - 1][self.column - 1] = glyph
                    if glyph == TRAIL and self.column % 2 == 1:
                        heads.append((self.row, (self.column + 1) // 2))
                self.column += 1
                i += size
        self.pending = buf[i:]
        return heads

    def _control(self, params: str, final: str) -> None:
        if final == "H":
            parts = [p for p in params.split(";")] if params else []
            self.row = int(parts[0]) if parts and parts[0] else 1
            self.column = int(parts[1]) if len(parts) > 1 and parts[1] else 1
        elif final in "ABCD":  # CUU, CUD, CUF, CUB
            by = max(int(params) if params.isdigit() else 1, 1)
            if final in "AB":
                self.row += by if final == "B" else -by
            else:
                self.column += by if final == "C" else -by
        elif final == "J" and params == "2":
            self.cells = [[" "] * COLUMNS for _ in range(ROWS)]

    def game_row(self, row: int) -> str:
        """Game row 1-25 as its 40 cells: the left column of each double-width cell."""
        return "".join(self.cells[row - 1][c] for c in range(0, COLUMNS, 2))

    def shows(self, text: str) -> bool:
        return any(text in self.game_row(r) for r in range(1, ROWS + 1))

    def shows_raw(self, text: str) -> bool:
        return any(text in "".join(line) for line in self.cells)

    def shows_wide(self, text: str) -> bool:
        """The text in the wide layout: a blank after every glyph."""
        doubled = "".join(c + " " for c in text)
        return any(doubled in "".join(line) for line in self.cells)

    def free(self, cell: tuple[int, int]) -> bool:
        row, column = cell
        return row in FIELD_ROWS and column in FIELD_COLUMNS and self.cells[row - 1][2 * column - 2] == " "


# --- the game in its pseudo-terminal ----------------------------------------------------------

live_games: list["Game"] = []


class Chunk:
    __slots__ = ("t", "wall", "size", "heads")

    def __init__(self, t: int, wall: float, size: int, heads: list[tuple[int, int]]) -> None:
        self.t, self.wall, self.size, self.heads = t, wall, size, heads


class Game:
    """A program in its own pseudo-terminal: the game, or (for scale) any other program."""

    def __init__(self, argv: list[str], workdir: str) -> None:
        self.screen = Screen()
        self.chunks: list[Chunk] = []
        self.exited = False
        self.head: tuple[int, int] | None = None
        self.direction: tuple[int, int] | None = None
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        env = {"TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        for name in ("TZ", "COLORTERM"):  # TZ: the game's clock and ours must agree on midnight
            if name in os.environ:
                env[name] = os.environ[name]
        self.launched = now_ns()
        pid = os.fork()
        if pid == 0:  # the child: becomes the game, with the pty as its controlling terminal
            try:
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                try:  # dies with the benchmark, however it ends
                    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
                except Exception:
                    pass
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                os.close(slave)
                os.close(master)
                os.chdir(workdir)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(slave)
        self.pid = pid
        self.master = master
        os.set_blocking(master, False)
        self.poller = select.poll()
        self.poller.register(master, select.POLLIN)
        live_games.append(self)

    # reading

    def pump(self, until: int, stop=None) -> Chunk | None:
        """Reads output until the monotonic time `until` (ns), or until stop(chunk) is true for a
        chunk read; returns that chunk."""
        while True:
            left = until - now_ns()
            if left <= 0:
                return None
            events = self.poller.poll(max(1, -(-left // 1_000_000)))
            if not events:
                continue
            chunk = self._read()
            if chunk is None:
                continue
            if stop is not None and stop(chunk):
                return chunk

    def _read(self) -> Chunk | None:
        try:
            data = os.read(self.master, 65536)
        except BlockingIOError:
            return None
        except OSError:  # EIO: the game closed the terminal
            data = b""
        t = now_ns()
        if not data:
            self._reap(block=True)
            raise BenchError(f"the game ended unexpectedly (status {self.status_text()})")
        chunk = Chunk(t, time.time(), len(data), self.screen.feed(data))
        for head in chunk.heads:
            if self.head is not None and head != self.head:
                self.direction = (head[0] - self.head[0], head[1] - self.head[1])
            self.head = head
        self.chunks.append(chunk)
        return chunk

    def quiet_for(self, seconds: float, limit: float) -> int:
        """Reads until no output came for `seconds`; returns the time of the last byte."""
        deadline = now_ns() + int(limit * 1e9)
        last = self.chunks[-1].t if self.chunks else now_ns()
        while now_ns() < deadline:
            chunk = self.pump(min(deadline, max(last, now_ns()) + int(seconds * 1e9)), stop=lambda c: True)
            if chunk is None:
                return last
            last = chunk.t
        raise BenchError(f"the game did not fall quiet within {limit} s")

    # writing

    def key(self, key: str) -> int:
        t = now_ns()
        os.write(self.master, key.encode("latin-1"))
        return t

    # what the kernel knows of the process

    def stats(self) -> dict:
        pid = self.pid
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/status") as f:
                status = dict(line.split(":", 1) for line in f if ":" in line)
            try:
                with open(f"/proc/{pid}/schedstat") as f:
                    run_ns = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                run_ns = None
        except OSError as e:
            raise BenchError(f"cannot read /proc/{pid}: {e}") from e
        return {
            "t": now_ns(),
            "clock_ticks": int(fields[11]) + int(fields[12]),  # utime + stime
            "run_ns": run_ns,
            "voluntary": int(status["voluntary_ctxt_switches"]),
            "involuntary": int(status["nonvoluntary_ctxt_switches"]),
            "hwm_kib": int(status["VmHWM"].split()[0]),
        }

    # ending

    def status_text(self) -> str:
        return getattr(self, "status", "unknown")

    def _reap(self, block: bool) -> bool:
        if self.exited:
            return True
        try:
            pid, status = os.waitpid(self.pid, 0 if block else os.WNOHANG)
        except ChildProcessError:
            pid, status = self.pid, 0
        if pid == 0:
            return False
        self.exited = True
        self.status = (
            f"signal {os.WTERMSIG(status)}" if os.WIFSIGNALED(status) else f"exit {os.WEXITSTATUS(status)}"
        )
        return True

    def close(self, gently: bool = True) -> None:
        """Ctrl+C, then SIGKILL if the program is not gone within 2 s; always reaps it."""
        if not self.exited and gently:
            try:
                os.write(self.master, b"\x03")
            except OSError:
                pass
            deadline = time.monotonic() + 2.0
            while not self._reap(block=False) and time.monotonic() < deadline:
                try:
                    self.poller.poll(20)
                    os.read(self.master, 65536)
                except OSError:
                    time.sleep(0.01)
            if not self.exited:
                try:
                    os.kill(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self._reap(block=True)
        try:
            os.close(self.master)
        except OSError:
            pass
        if self in live_games:
            live_games.remove(self)


def close_all_games() -> None:
    for game in list(live_games):
        game.close()


# --- steering ---------------------------------------------------------------------------------


def add(cell: tuple[int, int], step: tuple[int, int], times: int = 1) -> tuple[int, int]:
    return (cell[0] + step[0] * times, cell[1] + step[1] * times)


def run_length(screen: Screen, cell: tuple[int, int], step: tuple[int, int]) -> int:
    n = 0
    while screen.free(add(cell, step, n + 1)):
        n += 1
    return n


def reachable(screen: Screen, start: tuple[int, int], taken: set) -> int:
    if not screen.free(start) or start in taken:
        return 0
    seen = {start}
    todo = collections.deque([start])
    while todo:
        cell = todo.popleft()
        for step in STEER.values():
            nxt = add(cell, step)
            if nxt not in seen and nxt not in taken and screen.free(nxt):
                seen.add(nxt)
                todo.append(nxt)
    return len(seen)


def choices(game: Game) -> list[tuple[int, int]]:
    if game.direction is None:
        return list(STEER.values())
    dr, dc = game.direction
    return [(dc, dr), (-dc, -dr)]  # the two turns


def room_after(game: Game, step: tuple[int, int]) -> int:
    return reachable(game.screen, add(game.head, step), {game.head})


def best_turn(game: Game) -> str | None:
    """The turn that leaves the most room, then the one with a longer free run ahead (up to the
    three steps a 0.3 s turn makes), then the one that hugs the trail, so the field fills tightly."""
    screen, head = game.screen, game.head
    ranked = []
    for step in choices(game):
        first = add(head, step)
        if not screen.free(first):
            continue
        room = room_after(game, step)
        run = min(run_length(screen, head, step), 3)
        hug = sum(not screen.free(add(first, s)) for s in STEER.values())
        ranked.append((room, run, hug, KEY_OF[step]))
    return max(ranked)[3] if ranked else None


def longest_run_turn(game: Game) -> str | None:
    """The turn into the most room, then the one with the longest straight run."""
    screen, head = game.screen, game.head
    ranked = []
    for step in choices(game):
        run = run_length(screen, head, step)
        if run > 0:
            ranked.append((room_after(game, step), run, KEY_OF[step]))
    return max(ranked)[2] if ranked else None


def next_timed_step(last_step_wall: float) -> float:
    """Wall time of the step that ends the tick begun by the step seen at `last_step_wall`: the
    second clock step after the one the tick started in."""
    offset = time.localtime(last_step_wall).tm_gmtoff
    seconds = (last_step_wall + offset) % 86400.0
    return last_step_wall - seconds + (int(seconds // PC_TICK) + 2) * PC_TICK


class Record:
    """Everything measured, across however many games the run needed."""

    def __init__(self) -> None:
        self.latencies_ns: list[int] = []
        self.keys: list[int] = []  # every steering key's write time, all games
        self.step_chunks: list[tuple[Chunk, bool]] = []  # (chunk, a key caused it)
        self.clean_intervals: list[float] = []
        self.clean_step_bytes: list[int] = []
        self.steer = collections.Counter()  # seconds, run_ns, clock_ticks, wakeups, keys
        self.games = 0
        self.stuck = 0
        self.crashes = 0
        self.hwm_kib = 0
        self.title_ms = None
        self.idle = None
        self.baseline: list[float] | None = None
        self.load: tuple[float, float] | float = 0.0


def await_step(game: Game, limit_s: float) -> Chunk | None:
    return game.pump(now_ns() + int(limit_s * 1e9), stop=lambda c: bool(c.heads) or game.screen.shows("CRASH!"))


def start_game(binary: str, workdir: str, record: Record, measure_title: bool) -> Game:
    game = Game([binary], workdir)
    record.games += 1
    deadline = now_ns() + 5_000_000_000
    done = game.pump(deadline, stop=lambda c: game.screen.shows_wide(TITLE_LINE))
    if done is None:
        raise BenchError(f"no title screen with {TITLE_LINE!r} in the wide layout within 5 s of launch")
    last = game.quiet_for(0.2, 5.0)
    if measure_title:
        record.title_ms = (last - game.launched) / 1e6
    game.key("C")
    if game.pump(now_ns() + 3_000_000_000, stop=lambda c: bool(c.heads)) is None:
        raise BenchError("no head on the play field within 3 s of pressing C")
    game.quiet_for(0.15, 2.0)
    return game


def send_turn(game: Game, key: str, record: Record) -> int:
    t = game.key(key)
    record.keys.append(t)
    return t


def take_step(game: Game, chunk: Chunk, key_time: int | None, record: Record) -> None:
    record.step_chunks.append((chunk, key_time is not None))
    if key_time is not None:
        record.latencies_ns.append(chunk.t - key_time)


def straight_phase(game: Game, record: Record, deadline: int) -> str:
    """Long straight runs without keys, turning only where the run ends: the tick period and the
    bytes of a plain step. Returns 'done', 'stuck' or 'crash'."""
    steps: list[tuple[Chunk, int | None]] = []
    key = longest_run_turn(game)
    if key is None:
        return "stuck"
    pending = send_turn(game, key, record)
    while len(record.clean_intervals) < MIN_CLEAN_TICKS and now_ns() < deadline:
        chunk = await_step(game, 0.5)
        if chunk is None or not chunk.heads:
            return "crash"
        take_step(game, chunk, pending, record)
        steps.append((chunk, pending))
        pending = None
        if len(steps) >= 3 and all(k is None for _, k in steps[-2:]):
            (prev, _), (cur, _) = steps[-2], steps[-1]
            # the previous step ended a tick of its own too, so this tick began on a clock step
            record.clean_intervals.append((cur.t - prev.t) / 1e9)
            record.clean_step_bytes.append(cur.size)
        head, step = game.head, game.direction
        blocked = not (game.screen.free(add(head, step)) and game.screen.free(add(head, step, 2)))
        key = longest_run_turn(game)
        if key is not None and (blocked or room_after(game, STEER[key]) > room_after(game, step)):
            pending = send_turn(game, key, record)
        elif not game.screen.free(add(head, step)):
            return "stuck"
    return "done"


def steering_phase(game: Game, record: Record, deadline: int, need_seconds: float) -> str:
    """A turn every 0.3 s, each chosen to leave the most room; a turn at once where the head would
    otherwise run into something. Measures CPU and wakeups for up to `need_seconds` of play, and
    goes on (for latency keys) until enough keys were timed. Returns 'done', 'stuck' or 'crash'."""
    interval = int(TURN_INTERVAL * 1e9)
    first = game.stats()
    window_open = need_seconds > 0
    window_end = first["t"] + int(need_seconds * 1e9)
    pending: int | None = None
    last_step_wall = game.chunks[-1].wall
    outcome = "done"

    def close_window(at: dict) -> None:
        nonlocal window_open
        record.steer["seconds"] += (at["t"] - first["t"]) / 1e9
        record.steer["run_ns"] += (at["run_ns"] or 0) - (first["run_ns"] or 0)
        record.steer["clock_ticks"] += at["clock_ticks"] - first["clock_ticks"]
        record.steer["wakeups"] += at["voluntary"] + at["involuntary"] - first["voluntary"] - first["involuntary"]
        record.steer["voluntary"] += at["voluntary"] - first["voluntary"]
        record.steer["steps"] += sum(1 for c, _ in record.step_chunks if first["t"] <= c.t <= at["t"])
        record.steer["keys"] += sum(1 for k in record.keys if k >= first["t"])
        record.hwm_kib = max(record.hwm_kib, at["hwm_kib"])
        window_open = False

    def turn(key: str) -> None:
        nonlocal pending, next_turn
        pending = send_turn(game, key, record)
        next_turn = pending + interval

    next_turn = now_ns()
    if game.direction is None:
        key = best_turn(game)
        if key is None:
            close_window(game.stats())
            return "stuck"
        turn(key)
    while now_ns() < deadline:
        if window_open and now_ns() >= window_end:
            close_window(game.stats())
        if not window_open and len(record.latencies_ns) >= MIN_LATENCY_KEYS:
            break
        chunk = game.pump(next_turn, stop=lambda c: bool(c.heads) or game.screen.shows("CRASH!"))
        if chunk is not None:
            if not chunk.heads:
                outcome = "crash"
                break
            take_step(game, chunk, pending, record)
            pending = None
            last_step_wall = chunk.wall
            if game.direction is None:
                continue
            # A turn at once where going on runs into something or into a smaller part of the field.
            straight = room_after(game, game.direction) if game.screen.free(add(game.head, game.direction)) else 0
            key = best_turn(game)
            if key is not None and room_after(game, STEER[key]) > straight:
                turn(key)
            elif straight == 0:
                outcome = "stuck"
                break
            continue
        if pending is not None:  # the last key has not moved the head yet
            chunk = await_step(game, 0.5)
            if chunk is None or not chunk.heads:
                outcome = "crash"
                break
            take_step(game, chunk, pending, record)
            pending = None
            last_step_wall = chunk.wall
            continue
        key = best_turn(game)
        ahead = add(game.head, game.direction)
        if game.screen.free(ahead) and (key is None or room_after(game, STEER[key]) < room_after(game, game.direction)):
            next_turn = now_ns() + 50_000_000  # no good turn yet: go on and look again
            continue
        if key is None:
            outcome = "stuck"
            break
        # Not within 3 ms of the clock step that ends the tick: the key is then the only cause of
        # the next step, and the head is where the screen says it is.
        until_step = next_timed_step(last_step_wall) - time.time()
        if -0.003 < until_step < 0.003:
            next_turn = now_ns() + int((until_step + 0.004) * 1e9)
            continue
        turn(key)
    if window_open:
        close_window(game.stats())
    return outcome


# --- the run ----------------------------------------------------------------------------------


def pty_round_trip(workdir: str, keys: int) -> list[float] | None:
    """For scale: the same key-to-screen round trip through a pseudo-terminal to the simplest
    program that answers a key, cat on a raw terminal. Milliseconds, or nothing if it did not run."""
    if not shutil.which("stty") or not shutil.which("cat"):
        return None
    echo = Game(["/bin/sh", "-c", "stty raw -echo && echo ready && exec cat"], workdir)
    try:
        if echo.pump(now_ns() + 2_000_000_000, stop=lambda c: echo.screen.shows_raw("ready")) is None:
            return None
        echo.quiet_for(0.1, 1.0)
        times = []
        for _ in range(keys):
            sent = echo.key("x")
            chunk = echo.pump(now_ns() + 1_000_000_000, stop=lambda c: True)
            if chunk is None:
                return None
            times.append((chunk.t - sent) / 1e6)
            echo.pump(now_ns() + 10_000_000)
        return times
    except BenchError:
        return None
    finally:
        echo.close(gently=False)


def run(binary: str, scores: str, workdir: str) -> Record:
    shutil.copy(scores, os.path.join(workdir, "ZIGZO4.HST"))
    record = Record()
    record.load = os.getloadavg()[0]
    deadline = now_ns() + 100_000_000_000

    game = start_game(binary, workdir, record, measure_title=True)
    # Standing still: the score and the head are printed every tick, and nothing changes.
    before = game.stats()
    first_chunk = len(game.chunks)
    game.pump(before["t"] + int(IDLE_SECONDS * 1e9))
    after = game.stats()
    seconds = (after["t"] - before["t"]) / 1e9
    written = sum(c.size for c in game.chunks[first_chunk:])
    record.idle = {
        "seconds": seconds,
        "run_ns": (after["run_ns"] - before["run_ns"]) if before["run_ns"] is not None else None,
        "clock_ticks": after["clock_ticks"] - before["clock_ticks"],
        "wakeups": after["voluntary"] + after["involuntary"] - before["voluntary"] - before["involuntary"],
        "voluntary": after["voluntary"] - before["voluntary"],
        "bytes": written,
        "writes": len(game.chunks) - first_chunk,
        "ticks": seconds / TICK_PERIOD,
    }
    record.hwm_kib = max(record.hwm_kib, after["hwm_kib"])

    while len(record.clean_intervals) < MIN_CLEAN_TICKS:
        outcome = straight_phase(game, record, deadline)
        if outcome == "done" and len(record.clean_intervals) >= MIN_CLEAN_TICKS:
            break
        if now_ns() >= deadline:
            raise BenchError("the straight runs did not give enough ticks in time")
        record.stuck += outcome != "crash"
        record.crashes += outcome == "crash"
        game.close()
        game = start_game(binary, workdir, record, measure_title=False)

    while True:
        outcome = steering_phase(game, record, deadline, STEER_SECONDS - record.steer["seconds"])
        record.hwm_kib = max(record.hwm_kib, game.stats()["hwm_kib"])
        if outcome == "done":
            break
        if now_ns() >= deadline:
            raise BenchError("steering did not give enough keys in time")
        record.stuck += outcome == "stuck"
        record.crashes += outcome == "crash"
        game.close()
        game = start_game(binary, workdir, record, measure_title=False)
    record.hwm_kib = max(record.hwm_kib, game.stats()["hwm_kib"])  # right before quitting
    game.close()
    record.baseline = pty_round_trip(workdir, BASELINE_KEYS)
    record.load = (record.load, os.getloadavg()[0])
    return record


def build_type(binary: str) -> str:
    """CMAKE_BUILD_TYPE from the cache of the build the binary came from, if it is there."""
    folder = os.path.dirname(binary)
    for _ in range(3):
        folder = os.path.dirname(folder)
        try:
            with open(os.path.join(folder, "CMakeCache.txt")) as f:
                for line in f:
                    if line.startswith("CMAKE_BUILD_TYPE:"):
                        return line.split("=", 1)[1].strip() or "no build type"
        except OSError:
            continue
    return "build type unknown"


def report(record: Record, clk_tck: int, binary: str) -> None:
    idle, steer = record.idle, record.steer

    def cpu(run_ns, clock_ticks, seconds):
        by_ticks = 100.0 * clock_ticks / clk_tck / seconds
        if run_ns is None:
            return by_ticks, f"{by_ticks:.3f}% (clock ticks)"
        precise = 100.0 * run_ns / 1e9 / seconds
        return precise, f"{precise:.3f}% ({clock_ticks} clock ticks: {by_ticks:.2f}%)"

    rows = []

    def row(what, value_text, target_text, met):
        rows.append((what, value_text, target_text, "yes" if met else "NO"))

    v, text = cpu(idle["run_ns"], idle["clock_ticks"], idle["seconds"])
    row(f"CPU, standing still ({idle['seconds']:.1f} s)", text + " of one core", "<= 0.2%", v <= TARGETS["cpu_idle"])
    v, text = cpu(steer["run_ns"] if steer["run_ns"] else None, steer["clock_ticks"], steer["seconds"])
    row(
        f"CPU, steering ({steer['seconds']:.1f} s, {steer['keys']} turns)",
        text + " of one core",
        "<= 0.5%",
        v <= TARGETS["cpu_steer"],
    )
    w = idle["wakeups"] / idle["seconds"]
    row("wakeups, standing still", f"{w:.1f}/s ({idle['voluntary']} voluntary of {idle['wakeups']})", "<= 12/s", w <= 12)
    ws = steer["wakeups"] / steer["seconds"]
    row(
        "wakeups, steering",
        f"{ws:.1f}/s ({steer['voluntary']} voluntary of {steer['wakeups']}; "
        f"{steer['steps'] / steer['seconds']:.1f} steps/s)",
        "-",
        True,
    )
    per_tick = idle["bytes"] / idle["ticks"]
    row(
        "bytes per tick, nothing changes",
        f"{per_tick:.1f} ({idle['bytes']} bytes in {idle['writes']} reads over {idle['ticks']:.0f} ticks)",
        "0",
        idle["bytes"] == 0,
    )
    step_bytes = record.clean_step_bytes
    row(
        "bytes per tick, a step",
        f"{statistics.mean(step_bytes):.1f} mean, {max(step_bytes)} max ({len(step_bytes)} steps)",
        "<= 40",
        max(step_bytes) <= TARGETS["bytes_step"],
    )
    lat = [x / 1e6 for x in record.latencies_ns]
    med, p99 = statistics.median(lat), percentile(lat, 0.99)
    row(f"key to screen, median ({len(lat)} keys)", f"{med:.3f} ms", "<= 0.5 ms", med <= TARGETS["lat_median"])
    row("key to screen, 99th percentile", f"{p99:.3f} ms (max {max(lat):.3f})", "<= 2 ms", p99 <= TARGETS["lat_p99"])
    if record.baseline:
        base = record.baseline
        rows.append((
            f"  for scale: cat on a raw pty ({len(base)} keys)",
            f"median {statistics.median(base):.3f} ms, 99th percentile {percentile(base, 0.99):.3f} ms",
            "-",
            "",
        ))
    period = statistics.mean(record.clean_intervals)
    error = 100.0 * (period - TICK_PERIOD) / TICK_PERIOD
    row(
        f"tick period, no keys ({len(record.clean_intervals)} ticks)",
        f"{period:.5f} s ({error:+.2f}%; sd {statistics.pstdev(record.clean_intervals) * 1e3:.2f} ms)",
        f"{TICK_PERIOD:.5f} s +- 1%",
        abs(error) <= TARGETS["tick_error"],
    )
    row("launch to complete title", f"{record.title_ms:.1f} ms", "<= 50 ms", record.title_ms <= TARGETS["title"])
    mib = record.hwm_kib / 1024
    row("peak resident memory (VmHWM)", f"{mib:.2f} MiB", "<= 8 MiB", mib <= TARGETS["rss"])

    widths = [max(len(r[i]) for r in rows + [("figure", "measured", "target", "met")]) for i in range(4)]
    print()
    print(f"Zigzo in an {COLUMNS} x {ROWS} pseudo-terminal (TERM=xterm-256color"
          f"{', COLORTERM=' + os.environ['COLORTERM'] if 'COLORTERM' in os.environ else ''}): "
          f"{os.path.relpath(binary)} ({build_type(binary)})")
    print(f"Machine: {machine()}; load average {record.load[0]:.1f} at the start, {record.load[1]:.1f} at the end")
    print()
    line = "| " + " | ".join(h.ljust(w) for h, w in zip(("figure", "measured", "target", "met"), widths)) + " |"
    print(line)
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
    print()
    notes = f"{record.games} game(s) played"
    if record.stuck or record.crashes:
        notes += f"; {record.stuck} ended with the field too full to steer on, {record.crashes} by a crash"
    notes += "; CPU and wakeups count only the windows named, not start-up or the ends of games"
    print(notes + ".")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--binary", default=os.path.join(here, "..", "build", "release", "main", "zigzo"))
    parser.add_argument("--scores", default=os.path.join(here, "..", "data", "ZIGZO4.HST"))
    parser.add_argument("--quick", action="store_true",
                        help="a smoke run of about 10 s: short windows, few keys (the figures are rougher)")
    args = parser.parse_args()
    if args.quick:
        global IDLE_SECONDS, STEER_SECONDS, MIN_LATENCY_KEYS, MIN_CLEAN_TICKS
        global BASELINE_KEYS
        IDLE_SECONDS, STEER_SECONDS, MIN_LATENCY_KEYS, MIN_CLEAN_TICKS, BASELINE_KEYS = 2.0, 2.0, 10, 10, 20
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        print(f"terminal_bench: no game binary at {binary} (build it first: cmake --preset release && "
              "cmake --build --preset release)", file=sys.stderr)
        return 2
    if not os.path.isfile(args.scores):
        print(f"terminal_bench: no high-score file at {args.scores}", file=sys.stderr)
        return 2

    def on_signal(signum, frame):
        raise BenchError(f"stopped by {signal.Signals(signum).name}" if signum != signal.SIGALRM else
                         f"the run took longer than {HARD_LIMIT_SECONDS} s")

    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
        signal.signal(s, on_signal)
    signal.alarm(HARD_LIMIT_SECONDS)
    workdir = tempfile.mkdtemp(prefix="zigzo-bench-")
    started = time.monotonic()
    print(f"terminal_bench: running {binary} (about a minute)...", file=sys.stderr, flush=True)
    try:
        record = run(binary, args.scores, workdir)
    except BenchError as e:
        print(f"terminal_bench: FAILED: {e}", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
        close_all_games()
        shutil.rmtree(workdir, ignore_errors=True)
    report(record, os.sysconf("SC_CLK_TCK"), binary)
    print(f"(run took {time.monotonic() - started:.0f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
