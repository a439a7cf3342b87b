#!/usr/bin/env python3
"""Serves the web page's folder (build/web/page) on 127.0.0.1, as a static host should serve it.

  web_server.py [--port N] [--quiet] FOLDER      (tools/web.sh runs it; port 8000 by default)

Only the folder's own files of the kinds a page has are served; anything else (a directory, a path
that leaves the folder however it is spelt, a file of another kind, the .br/.gz forms asked for by
name) is 404. A file goes out as its .br or .gz form, made by the build, when the browser accepts
that encoding, with Vary: Accept-Encoding. The files under v/ are named after the build's content and
may be kept for ever; every other file is revalidated (no-cache, with an ETag), so that a new build
is seen at once.
"""
import argparse
import http.server
import os
import sys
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


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "zigzo-web"
    sys_version = ""
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.answer(body=True)

    def do_HEAD(self):
        self.answer(body=False)

    def answer(self, body):
        try:
            full = resolve(self.server.root, self.path)
        except UnicodeDecodeError:
            full = None
        if full is None:
            return self.not_found(body)
        relative = os.path.relpath(full, self.server.root)
        send, coding = full, None
        allowed = accepted(self.headers.get("Accept-Encoding"))
        for name, suffix in ENCODINGS:
            if name in allowed and os.path.isfile(full + suffix):
                send, coding = full + suffix, name
                break
        try:
            with open(send, "rb") as file:
                stat = os.fstat(file.fileno())
                data = file.read() if body else b""
        except OSError:
            return self.not_found(body)
        tag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}{"-" + coding if coding else ""}"'
        cached = self.headers.get("If-None-Match")
        status = 304 if cached and tag in [t.strip() for t in cached.split(",")] else 200
        self.send_response(status)
        self.send_header("Content-Type", TYPES[os.path.splitext(full)[1]])
        if coding:
            self.send_header("Content-Encoding", coding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cache-Control", IMMUTABLE if relative.startswith("v" + os.sep) else REVALIDATE)
        self.send_header("ETag", tag)
        self.send_header("X-Content-Type-Options", "nosniff")
        if status == 304:
            self.end_headers()
            return
        self.send_header("Content-Length", str(stat.st_size))
        self.end_headers()
        if body:
            self.wfile.write(data)

    def not_found(self, body):
        text = b"Not found\n"
        self.send_response(404)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(text)))
        self.send_header("Cache-Control", REVALIDATE)
        self.end_headers()
        if body:
            self.wfile.write(text)

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description="Serves the web page's folder on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--quiet", action="store_true", help="no line per request")
    parser.add_argument("folder")
    args = parser.parse_args()
    root = os.path.realpath(args.folder)
    if not os.path.isfile(os.path.join(root, "index.html")):
        sys.exit(f"web_server: {args.folder} holds no index.html (tools/web.sh --build makes the page)")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.root, server.quiet = root, args.quiet
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
