#!/usr/bin/env python3
"""A public Zigzo server full of players: N guests (200 by default) logged in at once through the
distribution's sshd on loopback (tests/e2e/ssh_server.py), each playing, then one more, then all
gone. Reports per player the memory (PSS of everything the server runs for the session: sshd's two
halves and the game) and the CPU while playing, the time the guest past the cap takes to see
"server full", and whether every slot is free again after the last one leaves.

Each guest is an ssh client on a pseudo-terminal of this script's own, whose output is read and
thrown away (a client that does not read would hold its game up), typing as a player does: C at the
title, a steering key every 0.3 s (--pace), Space where a game ended, a name and Enter at a prompt.

Usage: bench/ssh_bench.py [--players N] [--seconds S] [--pace S] [--build DIR]   (as root; DIR: build/dev)
"""
import argparse
import os
import pathlib
import pty
import random
import re
import selectors
import signal
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from ssh_server import SshServer, descendants  # noqa: E402

PAGE = os.sysconf("SC_PAGE_SIZE")
HZ = os.sysconf("SC_CLK_TCK")


class Guest:
    def __init__(self, server, rows=25, columns=80):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["TERM"] = "xterm-256color"
            os.environ["LC_ALL"] = "C.UTF-8"
            line = server.client()
            os.execv(line[0], line)
        import fcntl
        import struct
        import termios
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.seen = b""
        self.at_title = False
        self.next_key = 0.0
        self.closed = False

    def take(self):
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return
        self.seen = (self.seen + data)[-4096:]

    def shows(self, text):
        return text.encode() in self.seen or " ".join(text).encode() in self.seen

    pace = 0.3

    def act(self, now):
        if now < self.next_key or self.closed:
            return
        self.next_key = now + self.pace
        key = random.choice("ZX'/")
        if self.shows("Press either C or L"):
            self.at_title = True
            key, self.seen = "C", b""
        elif self.shows("PRESS SPACE") or self.shows("Press SPACE"):
            key, self.seen = " ", b""
        elif self.shows("enter your name"):
            key, self.seen = "GUEST\r", b""
        try:
            os.write(self.fd, key.encode())
        except OSError:
            self.closed = True

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total


def comm(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return "?"


def pump(selector, guests, seconds):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        for key, _ in selector.select(timeout=0.05):
            key.data.take()
        now = time.monotonic()
        for g in guests:
            g.act(now)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--players", type=int, default=200)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--build", default=str(ROOT / "build" / "dev"))
    parser.add_argument("--pace", type=float, default=0.3, help="seconds between a player's keys")
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    Guest.pace = args.pace
    server = SshServer(build / "main" / "zigzo-ssh", build / "bin" / "zigzo", ROOT / "dist" / "ssh",
                       slots=args.players, watchers=3, idle_quit="60")
    selector = selectors.DefaultSelector()
    guests = []
    try:
        # In waves of 20, each logged in before the next: as a classroom would, and within
        # MaxStartups and PerSourceMaxStartups.
        while len(guests) < args.players:
            wave = [Guest(server) for _ in range(min(20, args.players - len(guests)))]
            for g in wave:
                selector.register(g.fd, selectors.EVENT_READ, g)
            guests += wave
            deadline = time.monotonic() + 60
            while not all(g.at_title or g.closed for g in wave) and time.monotonic() < deadline:
                pump(selector, guests, 0.2)
        in_play = sum(not g.closed for g in guests)
        pump(selector, guests, 3)
        sessions = descendants(server.process.pid)
        games = [p for p in sessions if comm(p) == "zigzo"]
        before, games_before = cpu_ticks(sessions), cpu_ticks(games)
        started = time.monotonic()
        pump(selector, guests, args.seconds)
        elapsed = time.monotonic() - started
        used = (cpu_ticks(sessions) - before) / HZ
        games_used = (cpu_ticks(games) - games_before) / HZ
        pss = pss_kib(sessions)
        games_pss = pss_kib(games)
        listener = pss_kib([server.process.pid])

        late = Guest(server)
        selector.register(late.fd, selectors.EVENT_READ, late)
        asked = time.monotonic()
        while not late.shows("server full") and time.monotonic() - asked < 10 and not late.closed:
            for key, _ in selector.select(timeout=0.01):
                key.data.take()
        full_after = time.monotonic() - asked if late.shows("server full") else None
        selector.unregister(late.fd)
        late.close()

        for g in guests:
            selector.unregister(g.fd)
            g.close()
        left = server.wait_until_empty(timeout=60)
        print(f"players logged in and playing: {in_play} of {args.players}, a key every {args.pace} s")
        print(f"PSS per player (sshd's two halves and the game): {pss / in_play / 1024:.2f} MiB "
              f"(the listening sshd besides: {listener / 1024:.2f} MiB)")
        print(f"  of which the game: {games_pss / in_play / 1024:.2f} MiB")
        print(f"CPU per player while playing: {100 * used / elapsed / in_play:.3f} % of a core "
              f"(all of them: {100 * used / elapsed:.1f} %, over {elapsed:.1f} s)")
        print(f"  of which the game: {100 * games_used / elapsed / in_play:.3f} %")
        print("player past the cap: " + (f"'server full' {full_after:.3f} s after the ssh command"
                                          if full_after is not None else "never saw 'server full'"))
        print("after all disconnected: " + ("every slot free, no process left" if not left else f"left: {left}"))
    finally:
        for g in guests:
            if not g.closed:
                try:
                    g.close()
                except OSError:
                    pass
        server.close()


if __name__ == "__main__":
    main()
