#!/usr/bin/env python3
"""How long the page's server (tools/web_server.py) takes with many requests at once.

  web_server_load.py [--requests N] [--size BYTES] [--rounds R] [--clients C] [--workers W] [--server PY]

Serves a scratch folder holding a file of SIZE bytes (1 KB by default) and, R times, sends N GET
requests for it at once (500 by default), each on a connection of its own, from C client processes
(10 by default, so that the clients' own work is spread as a browser's is); prints the median, the
90th centile and the slowest of the times from the connect to the answer's last byte, and how many
answers were not a 200 with the file. A figure to read, not a test: nothing here fails on a slow
machine.
"""
import argparse
import multiprocessing
import pathlib
import selectors
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SERVER = pathlib.Path(__file__).resolve().parents[1] / "tools" / "web_server.py"
REQUEST = b"GET /file.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def client(port, count, size, barrier, results):
    """`count` requests at once, after the barrier: the time of each, or None where it failed."""
    selector = selectors.DefaultSelector()
    barrier.wait()
    times = []
    for _ in range(count):
        s = socket.socket()
        s.setblocking(False)
        began = time.perf_counter()
        s.connect_ex(("127.0.0.1", port))
        selector.register(s, selectors.EVENT_WRITE, [began, b"", False])
    while selector.get_map():
        for key, _ in selector.select(timeout=60):
            s, state = key.fileobj, key.data
            if not state[2]:
                try:
                    s.send(REQUEST)
                except OSError:
                    selector.unregister(s), s.close(), times.append(None)
                    continue
                state[2] = True
                selector.modify(s, selectors.EVENT_READ, state)
                continue
            try:
                piece = s.recv(65536)
            except OSError:
                piece, state[1] = b"", b""
            if piece:
                state[1] += piece
                continue
            selector.unregister(s)
            s.close()
            head, _, body = state[1].partition(b"\r\n\r\n")
            good = head.startswith(b"HTTP/1.1 200") and len(body) == size
            times.append(time.perf_counter() - state[0] if good else None)
    results.put(times)


def one_round(port, requests, size, clients):
    barrier = multiprocessing.Barrier(clients)
    results = multiprocessing.Queue()
    shares = [requests // clients + (1 if n < requests % clients else 0) for n in range(clients)]
    processes = [multiprocessing.Process(target=client, args=(port, share, size, barrier, results))
                 for share in shares]
    for process in processes:
        process.start()
    times = [t for _ in processes for t in results.get()]
    for process in processes:
        process.join()
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--requests", type=int, default=500)
    parser.add_argument("--size", type=int, default=1024)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--clients", type=int, default=10)
    parser.add_argument("--workers", type=int, help="the server's --workers (its default otherwise)")
    parser.add_argument("--server", default=str(SERVER), help="another copy of the server, to compare")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="zigzo-load-") as folder:
        (pathlib.Path(folder) / "index.html").write_text("<!DOCTYPE html><title>t</title>\n")
        (pathlib.Path(folder) / "file.txt").write_bytes(b"x" * args.size)
        port = free_port()
        workers = ["--workers", str(args.workers)] if args.workers else []
        server = subprocess.Popen([sys.executable, args.server, "--quiet", "--port", str(port), *workers, folder])
        try:
            for _ in range(100):
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.05)
            medians = []
            for number in range(1, args.rounds + 1):
                times = one_round(port, args.requests, args.size, args.clients)
                good = sorted(t * 1000 for t in times if t is not None)
                failed = len(times) - len(good)
                if not good:
                    print(f"round {number}: all {failed} requests failed")
                    continue
                medians.append(statistics.median(good))
                tenth = good[min(len(good) - 1, int(len(good) * 0.9))]
                print(f"round {number}: {args.requests} requests at once for {args.size} bytes: median "
                      f"{medians[-1]:.1f} ms, 90% within {tenth:.1f} ms, slowest {good[-1]:.1f} ms, {failed} failed")
            if medians:
                print(f"median of the rounds' medians: {statistics.median(medians):.1f} ms")
        finally:
            server.terminate()
            server.wait(timeout=10)


if __name__ == "__main__":
    main()
