#!/usr/bin/env python3
"""Serves the web page's folder (build/web/page) on 127.0.0.1, as a static host should serve it.

  web_server.py [--port N] [--quiet] [--idle-timeout S] FOLDER   (tools/web.sh runs it; port 8000)

Only the folder's own files of the kinds a page has are served; anything else (a directory, a path
that leaves the folder however it is spelt, a file of another kind, the .br/.gz forms asked for by
name) is 404. A file goes out as its .br or .gz form, made by the build, when the browser accepts
that encoding, with Vary: Accept-Encoding. The files under v/ are named after the build's content and
may be kept for ever; every other file is revalidated (no-cache, with an ETag), so that a new build
is seen at once.

Requests come at once by the hundred when a page and its tests open: the listen queue is deep, and
a few worker processes (--workers) each serve their connections from one event loop, without a
thread per connection, so that 500 requests at once are answered in milliseconds. A connection that
sends nothing for --idle-timeout seconds (10 by default), or does not take its answer in that time,
is closed. A request's body (a GET may carry one) is read and dropped, so it is never taken for the
next request; one whose length is not known before it is answered and the connection closed. A
client that resets or drops its connection is one line, and none under --quiet.
"""
import argparse
import asyncio
import email.utils
import logging
import os
import signal
import socket
import sys
import traceback
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".psf": "application/octet-stream",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json",
    ".txt": "text/plain; charset=utf-8",
}
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]  # the better first
IMMUTABLE = "public, max-age=31536000, immutable"
REVALIDATE = "no-cache"
BACKLOG = 1024  # the kernel caps it at net.core.somaxconn (4096 on current kernels)
IDLE_TIMEOUT = 10.0
HEAD_LIMIT = 1 << 16  # the request line and its headers
CHUNK = 1 << 16  # an answer is written in pieces of this size
SEND_BUFFER = 1 << 18
BODY_LIMIT = 1 << 20  # the most of a request's body that is read and dropped
WORKERS = 8
ACCEPT_BATCH = 8  # connections a worker takes at a time
REASONS = {200: "OK", 304: "Not Modified", 400: "Bad Request", 404: "Not Found", 431: "Request Header Fields Too Large",
           501: "Not Implemented", 505: "HTTP Version Not Supported"}


def matches(header, tag):
    """Whether an If-None-Match header names `tag`: `*`, or the tag itself, weak (W/) or not, as
    the weak comparison that If-None-Match uses has it."""
    for candidate in header.split(","):
        candidate = candidate.strip()
        if candidate == "*":
            return True
        if candidate.startswith("W/"):
            candidate = candidate[2:]
        if candidate == tag:
            return True
    return False


def accepted(header):
    """The content codings an Accept-Encoding header allows (q > 0)."""
    codings = {}
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        quality = 1.0
        for param in params.split(";"):
            key, _, value = param.strip().partition("=")
            if key.strip().lower() == "q":
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        if name:
            codings[name.strip().lower()] = quality
    star = codings.get("*", 0.0)
    return {coding for coding, _ in ENCODINGS if codings.get(coding, star) > 0}


def resolve(root, raw_path):
    """The file of the folder a request path names, or None. `root` is a real path."""
    path = urllib.parse.urlsplit(raw_path).path
    if not path.startswith("/"):
        return None
    path = urllib.parse.unquote(path, errors="strict") if "%" in path else path
    if path.endswith("/"):
        path += "index.html"
    parts = path.split("/")[1:]
    if any(part in ("", ".", "..") or part.startswith(".") or "\\" in part or "\0" in part for part in parts):
        return None
    name = parts[-1]
    if os.path.splitext(name)[1] not in TYPES:
        return None
    full = os.path.realpath(os.path.join(root, *parts))
    if not full.startswith(root + os.sep) or not os.path.isfile(full):
        return None
    return full


class BadRequest(Exception):
    """A request that cannot be read: answered with `status` and the connection closed."""

    def __init__(self, status):
        super().__init__(status)
        self.status = status


class Request:
    def __init__(self, head):
        """Parses the request line and headers, the bytes up to the blank line."""
        lines = head.decode("latin-1").split("\r\n")
        parts = lines[0].split(" ")
        if len(parts) != 3 or not parts[0].isalpha() or not parts[2].startswith("HTTP/"):
            raise BadRequest(400)
        self.method, self.target, self.version = parts
        if self.version not in ("HTTP/1.0", "HTTP/1.1"):
            raise BadRequest(505 if self.version[5:6].isdigit() else 400)
        self.headers = {}
        for line in lines[1:]:
            if not line:
                continue
            name, colon, value = line.partition(":")
            if not colon or not name or name != name.strip() or line[0] in " \t":
                raise BadRequest(400)  # no name, a space before the colon, or a folded line
            self.headers.setdefault(name.lower(), []).append(value.strip(" \t"))
        tokens = {token.strip().lower() for value in self.headers.get("connection", []) for token in value.split(",")}
        if self.version == "HTTP/1.1":
            self.keep_alive = "close" not in tokens
        else:
            self.keep_alive = "keep-alive" in tokens

    def header(self, name):
        values = self.headers.get(name)
        return ", ".join(values) if values else None

    def body_length(self):
        """The body's length to read and drop; None when it cannot be known (Transfer-Encoding) or
        is too long to read: the connection then ends with the answer."""
        lengths = {value for value in self.headers.get("content-length", [])}
        if len(lengths) > 1 or not all(value.isdigit() for value in lengths):
            raise BadRequest(400)
        if "transfer-encoding" in self.headers:
            return None
        length = int(lengths.pop()) if lengths else 0
        return length if length <= BODY_LIMIT else None


def respond(root, request):
    """(status, headers, body, the length to announce) of a GET or HEAD of the folder `root`."""
    body = request.method == "GET"
    try:
        full = resolve(root, request.target)
    except UnicodeDecodeError:
        full = None
    if full is None:
        return plain(404, b"Not found\n", body)
    relative = os.path.relpath(full, root)
    send, coding = full, None
    allowed = accepted(request.header("accept-encoding"))
    for name, suffix in ENCODINGS:
        if name in allowed and os.path.isfile(full + suffix):
            send, coding = full + suffix, name
            break
    try:
        with open(send, "rb") as file:
            stat = os.fstat(file.fileno())
            data = file.read() if body else b""
    except OSError:
        return plain(404, b"Not found\n", body)
    tag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}{"-" + coding if coding else ""}"'
    cached = request.header("if-none-match")
    status = 304 if cached is not None and matches(cached, tag) else 200
    headers = [("Content-Type", TYPES[os.path.splitext(full)[1]])]
    if coding:
        headers.append(("Content-Encoding", coding))
    headers += [("Vary", "Accept-Encoding"),
                ("Cache-Control", IMMUTABLE if relative.startswith("v" + os.sep) else REVALIDATE),
                ("ETag", tag), ("X-Content-Type-Options", "nosniff")]
    if status == 304:
        return status, headers, b"", None
    return status, headers, data, len(data) if body else stat.st_size


def plain(status, text, body):
    headers = [("Content-Type", "text/plain; charset=utf-8"), ("Cache-Control", REVALIDATE)]
    return status, headers, text if body else b"", len(text)


class Connection:
    """One client's connection: requests one after another until it closes, idles or errs."""

    def __init__(self, server, reader, writer):
        self.server, self.reader, self.writer = server, reader, writer
        peer = writer.get_extra_info("peername") or ("?", 0)
        self.peer = f"{peer[0]}:{peer[1]}"
        # A send buffer of a fixed size: the kernel's own grows to megabytes, and says it has room
        # again only once half of it has gone, which a slow reader takes longer than the timeout
        # for. Loopback is as fast with this.
        connection = writer.get_extra_info("socket")
        if connection is not None:
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, SEND_BUFFER)

    async def run(self):
        try:
            while await self.one_request():
                pass
        except (TimeoutError, asyncio.TimeoutError):
            # A client that stopped reading its answer or sending its body: what waits for it is
            # dropped (close would keep it, and the connection, until it is sent).
            self.note("connection ended: timed out")
            self.writer.transport.abort()
        except ConnectionError as error:
            self.note(f"connection ended: {error}")
        except Exception:  # a fault of ours: its traceback, and only this connection ends
            traceback.print_exc()
        finally:
            self.writer.close()

    async def one_request(self):
        """Answers one request; False when the connection ends."""
        timeout = self.server.idle_timeout
        try:
            head = await asyncio.wait_for(self.reader.readuntil(b"\r\n\r\n"), timeout)
        except asyncio.IncompleteReadError as error:
            if error.partial.strip():
                self.note("connection ended in the middle of a request")
            return False
        except asyncio.TimeoutError:  # idle, as a browser leaves the connections it keeps: no news
            return False
        except asyncio.LimitOverrunError:
            await self.send(None, 431, *plain(431, b"Request too large\n", True)[1:], keep_alive=False)
            return False
        while head.startswith(b"\r\n"):  # blank lines before a request are allowed
            head = head[2:]
        if not head:
            return True
        try:
            request = Request(head)
            length = request.body_length()
        except BadRequest as bad:
            await self.send(None, bad.status, *plain(bad.status, REASONS[bad.status].encode() + b"\n", True)[1:],
                            keep_alive=False)
            return False
        keep_alive = request.keep_alive and length is not None
        if length:
            await asyncio.wait_for(self.reader.readexactly(length), timeout)
        if request.method in ("GET", "HEAD"):
            answer = respond(self.server.root, request)
        else:
            answer = plain(501, b"Not implemented\n", request.method != "HEAD")
        await self.send(request, *answer, keep_alive=keep_alive)
        return keep_alive

    async def send(self, request, status, headers, body, length, keep_alive):
        lines = [f"HTTP/1.1 {status} {REASONS[status]}", "Server: zigzo-web",
                 f"Date: {email.utils.formatdate(usegmt=True)}"]
        lines += [f"{name}: {value}" for name, value in headers]
        if length is not None:
            lines.append(f"Content-Length: {length}")
        if not keep_alive:
            lines.append("Connection: close")
        elif request is not None and request.version == "HTTP/1.0":
            lines.append("Connection: keep-alive")  # an HTTP/1.0 client expects the close otherwise
        data = memoryview(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)
        # In pieces, each given the idle timeout: a slow reader of a large file is no stalled one.
        for start in range(0, len(data), CHUNK):
            self.writer.write(data[start:start + CHUNK])
            await asyncio.wait_for(self.writer.drain(), self.server.idle_timeout)
        if not self.server.quiet:
            line = f"{request.method} {request.target} {request.version}" if request else "-"
            print(f'{self.peer} - - [{email.utils.formatdate(localtime=True)}] "{line}" {status} -', file=sys.stderr)

    def note(self, text):
        if not self.server.quiet:
            print(f"{self.peer}: {text}", file=sys.stderr)


class Server:
    def __init__(self, root, quiet, idle_timeout):
        self.root, self.quiet, self.idle_timeout = root, quiet, idle_timeout

    async def serve(self, listening, parent):
        if self.quiet:  # asyncio's own notes of lost connections too
            logging.getLogger("asyncio").setLevel(logging.CRITICAL)
        # asyncio takes up to `backlog` connections at each wakeup, and listens with that queue: a few
        # at a time, so that the workers share a burst, and the deep queue set again after.
        server = await asyncio.start_server(lambda r, w: Connection(self, r, w).run(), sock=listening,
                                            limit=HEAD_LIMIT, backlog=ACCEPT_BATCH)
        listening.listen(BACKLOG)
        async with server:
            while parent is None or os.getppid() == parent:
                # A worker whose parent is gone (killed outright) stops too, instead of serving on unseen.
                await asyncio.sleep(0.5)


def listen(port):
    listening = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listening.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listening.bind(("127.0.0.1", port))
    listening.listen(BACKLOG)
    listening.setblocking(False)  # a connection another worker took first is no wait
    return listening


def run(server, listening, parent=None):
    try:
        asyncio.run(server.serve(listening, parent))
    except KeyboardInterrupt:
        pass


def run_workers(server, listening, workers):
    """Python takes some 150 us of a core to answer a request, so one process alone would take 75 ms
    for 500 requests at once. Each worker takes connections from the one listening socket as it is free."""
    parent, children = os.getpid(), []
    for _ in range(workers):
        child = os.fork()
        if child == 0:
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            run(server, listening, parent)
            os._exit(0)
        children.append(child)

    def stop(number, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    status = 0
    try:
        child, _ = os.wait()
        children.remove(child)
        print(f"web_server: a worker (process {child}) ended; stopping", file=sys.stderr)
        status = 1
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        for child in children:
            try:
                os.kill(child, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for child in children:
            os.waitpid(child, 0)
    return status


def main():
    parser = argparse.ArgumentParser(description="Serves the web page's folder on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--quiet", action="store_true", help="no line per request")
    parser.add_argument("--idle-timeout", type=float, default=IDLE_TIMEOUT, metavar="SECONDS",
                        help=f"close a connection that sends nothing for this long ({IDLE_TIMEOUT:g} by default)")
    parser.add_argument("--workers", type=int, default=WORKERS, metavar="N",
                        help=f"processes that answer requests ({WORKERS} by default, at most the cores)")
    parser.add_argument("folder")
    args = parser.parse_args()
    if not args.idle_timeout > 0:
        parser.error("--idle-timeout must be more than 0")
    if args.workers < 1:
        parser.error("--workers must be at least 1")
    root = os.path.realpath(args.folder)
    if not os.path.isfile(os.path.join(root, "index.html")):
        sys.exit(f"web_server: {args.folder} holds no index.html (tools/web.sh --build makes the page)")
    try:
        listening = listen(args.port)
    except OSError as error:
        sys.exit(f"web_server: cannot listen on 127.0.0.1:{args.port}: {error.strerror}")
    server = Server(root, args.quiet, args.idle_timeout)
    workers = min(args.workers, len(os.sched_getaffinity(0)))
    if workers == 1:
        run(server, listening)
    else:
        sys.exit(run_workers(server, listening, workers))


if __name__ == "__main__":
    main()
