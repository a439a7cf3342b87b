#!/usr/bin/env python3
"""Tests of the page's folder and of the server tools/web.sh runs (tools/web_server.py).

  server_test.py PAGE_FOLDER [unittest names...]   (CTest runs each test on build/web/page: tests/web/run.sh)

Every file of the built folder with and without Accept-Encoding: its bytes, encoding, type and cache
lifetime; the folder holds the page's files and nothing else; paths that leave the folder (.., its
encoded forms, a link out), the build tree beside it, directories, hidden files and the compressed
forms by name are all 404. Then the connections themselves: a burst while the server is stopped,
revalidation with weak and `*` tags, a body sent with a GET, clients that reset, connections left
idle, and the worker processes ending with the server.
"""
import gzip
import http.client
import os
import pathlib
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SERVER = ROOT / "tools" / "web_server.py"
FOLDER = None  # the built page, from the command line

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".css": "text/css; charset=utf-8", ".wasm": "application/wasm", ".data": "application/octet-stream",
         ".psf": "application/octet-stream", ".png": "image/png", ".webmanifest": "application/manifest+json",
         ".txt": "text/plain; charset=utf-8"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Served:
    """The server on `folder`, on a free port, until stop(); with `capture`, what it wrote to its
    standard error is stop()'s answer."""

    def __init__(self, folder, *options, quiet=True, capture=False):
        self.port = free_port()
        self.process = subprocess.Popen([sys.executable, str(SERVER), *(["--quiet"] if quiet else []), *options,
                                         "--port", str(self.port), str(folder)],
                                        stderr=subprocess.PIPE if capture else None, start_new_session=True)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise RuntimeError("the server never answered")
                time.sleep(0.05)

    def get(self, path, headers=None, method="GET"):
        """(status, headers, body) of a request sent as it is, the path not normalised."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.putrequest(method, path, skip_accept_encoding=True)
            for name, value in (headers or {}).items():
                connection.putheader(name, value)
            connection.endheaders()
            answer = connection.getresponse()
            return answer.status, {k.lower(): v for k, v in answer.getheaders()}, answer.read()
        finally:
            connection.close()

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=10)

    def workers(self):
        """The processes of the server's session other than its first."""
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit() and int(entry) != self.process.pid:
                try:
                    if os.getsid(int(entry)) == self.process.pid:
                        found.append(int(entry))
                except OSError:
                    pass
        return found

    def stop(self):
        if self.process.returncode is not None:
            return None
        self.process.terminate()
        _, errors = self.process.communicate(timeout=10)
        return errors.decode() if errors is not None else None


def read_answer(stream, head=False):
    """(status, headers, body) of the next answer on a connection's file, None at its end. The body
    is the one its Content-Length gives (none for a 304, or an answer to HEAD)."""
    line = stream.readline()
    if not line:
        return None
    status = int(line.split()[1])
    headers = {}
    while (line := stream.readline()) not in (b"\r\n", b""):
        name, _, value = line.decode("latin-1").partition(":")
        headers[name.strip().lower()] = value.strip()
    length = 0 if status == 304 or head else int(headers.get("content-length", 0))
    return status, headers, stream.read(length)


def answers(connection, data, heads=0):
    """Every answer to `data`, sent on `connection` as it is, until the server closes it; the first
    `heads` answer HEAD requests."""
    connection.sendall(data)
    stream = connection.makefile("rb")
    found = []
    while (answer := read_answer(stream, head=len(found) < heads)) is not None:
        found.append(answer)
    return found


def small_page(folder):
    """A page folder of our own: an index, a text file, a file under v/ and a large file."""
    (folder / "v" / "abc").mkdir(parents=True)
    (folder / "index.html").write_text("<!DOCTYPE html><title>t</title>\n")
    (folder / "notes.txt").write_text("notes\n")
    (folder / "v" / "abc" / "a.js").write_text("1;\n")
    (folder / "large.data").write_bytes(os.urandom(1 << 16) * 128)  # 8 MiB
    return folder


class BuiltFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if FOLDER is None:
            raise unittest.SkipTest("no page folder given")
        cls.served = Served(FOLDER)

    @classmethod
    def tearDownClass(cls):
        cls.served.stop()

    def page_files(self):
        return sorted(p.relative_to(FOLDER).as_posix() for p in FOLDER.rglob("*")
                      if p.is_file() and p.suffix not in (".br", ".gz"))

    def test_the_folder_holds_the_page_and_nothing_else(self):
        builds = [p.name for p in (FOLDER / "v").iterdir()]
        self.assertEqual(len(builds), 1, "one build's files")
        self.assertRegex(builds[0], r"^[0-9a-f]{16}$")
        build = builds[0]
        self.assertEqual(self.page_files(), sorted(
            ["index.html", "sw.js", "manifest.webmanifest", "LICENSE.txt",
             "FONT-NOTICE.txt", "GPL-2.txt", "default8x16.psf"] +
            [f"v/{build}/{name}" for name in ("page.js", "page.css", "zigzo.js", "zigzo.wasm",
                                              "zigzo-asyncify.js", "zigzo-asyncify.wasm",
                                              "zigzo-replay.js", "zigzo-replay.wasm",
                                              "zigzo-asyncify-replay.js", "zigzo-asyncify-replay.wasm",
                                              "icon-192.png", "icon-512.png")]))
        html = (FOLDER / "index.html").read_text()
        self.assertIn(f'src="v/{build}/page.js"', html)
        self.assertIn(f'href="v/{build}/page.css"', html)
        self.assertIn(f'href="v/{build}/icon-192.png"', html)
        self.assertEqual(re.findall(r'"src": "([^"]*)"', (FOLDER / "manifest.webmanifest").read_text()),
                         [f"v/{build}/icon-192.png", f"v/{build}/icon-512.png"])
        self.assertIn(f'const BUILD = "{build}";', (FOLDER / "sw.js").read_text())
        for path in FOLDER.rglob("*"):
            if path.is_file() and path.suffix not in (".png",):
                self.assertNotIn(str(ROOT).encode(), path.read_bytes(), f"{path.name} names the build machine's folders")

    def test_each_file_in_each_encoding(self):
        for name in self.page_files():
            plain = (FOLDER / name).read_bytes()
            kind = TYPES[pathlib.Path(name).suffix]
            lifetime = "public, max-age=31536000, immutable" if name.startswith("v/") else "no-cache"
            packed = {"br": FOLDER / (name + ".br"), "gzip": FOLDER / (name + ".gz")}
            if name.endswith((".js", ".wasm", ".html", ".data", ".txt")):
                self.assertTrue(packed["br"].exists() and packed["gzip"].exists(), f"{name} comes packed")
            for accept, wanted in [(None, None), ("gzip", "gzip"), ("br", "br"), ("gzip, deflate, br", "br"),
                                   ("br;q=0, gzip", "gzip"), ("gzip;q=0", None), ("*", "br"), ("identity", None)]:
                with self.subTest(name=name, accept=accept):
                    headers = {"Accept-Encoding": accept} if accept else {}
                    status, got, body = self.served.get("/" + name, headers)
                    self.assertEqual(status, 200)
                    coding = wanted if wanted and packed[wanted].exists() else None
                    self.assertEqual(got.get("content-encoding"), coding)
                    self.assertEqual(body, packed[coding].read_bytes() if coding else plain)
                    if coding == "gzip":
                        self.assertEqual(gzip.decompress(body), plain)
                    self.assertEqual(got["content-type"], kind)
                    self.assertEqual(got["vary"], "Accept-Encoding")
                    self.assertEqual(got["cache-control"], lifetime)
                    self.assertEqual(int(got["content-length"]), len(body))
                    again = self.served.get("/" + name, {**headers, "If-None-Match": got["etag"]})
                    self.assertEqual((again[0], again[2]), (304, b""), "revalidated without the body")
        status, got, body = self.served.get("/", {"Accept-Encoding": "br"})
        self.assertEqual((status, got["content-type"], body), (200, TYPES[".html"], (FOLDER / "index.html.br").read_bytes()))
        status, got, body = self.served.get("/zigzo.wasm", {}, method="HEAD")
        self.assertEqual(status, 404)

    def test_the_build_tree_beside_the_page_is_not_served(self):
        tree = [p for p in FOLDER.parent.glob("cmake/CMakeCache.txt")]
        self.assertTrue(tree, "the Emscripten build tree lies beside the page")
        for path in ["/cmake/CMakeCache.txt", "/../cmake/CMakeCache.txt", "/%2e%2e/cmake/CMakeCache.txt",
                     "/..%2fcmake%2fCMakeCache.txt", "/v/..%2f..%2f..%2fcmake/CMakeCache.txt",
                     "/%2E%2E/%2E%2E/web/cmake/CMakeCache.txt", "/v/", "/v", "/index.html.br", "/sw.js.gz"]:
            with self.subTest(path=path):
                status, _, body = self.served.get(path)
                self.assertEqual((status, body), (404, b"Not found\n"))


class Refused(unittest.TestCase):
    """A small folder of our own, with a secret beside it and a link out of it."""

    @classmethod
    def setUpClass(cls):
        cls.temp = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-server-test-"))
        (cls.temp / "secret.txt").write_text("secret\n")
        page = cls.temp / "page"
        (page / "v" / "abc").mkdir(parents=True)
        (page / "sub").mkdir()
        (page / "index.html").write_text("<!DOCTYPE html><title>t</title>\n")
        (page / "v" / "abc" / "a.js").write_text("1;\n")
        (page / "notes.txt").write_text("notes\n")
        (page / ".hidden.txt").write_text("hidden\n")
        (page / "sub" / "index.html").write_text("sub\n")
        (page / "program.py").write_text("print()\n")
        (page / "link.txt").symlink_to(cls.temp / "secret.txt")
        (cls.temp / "page-beside").mkdir()
        (cls.temp / "page-beside" / "x.txt").write_text("beside\n")
        cls.served = Served(page)

    @classmethod
    def tearDownClass(cls):
        cls.served.stop()
        shutil.rmtree(cls.temp, ignore_errors=True)

    def test_paths_out_of_the_folder_and_what_is_not_the_page(self):
        for path in ["/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/secret.txt", "/..%2fsecret.txt",
                     "/..%2Fsecret.txt", "/v/..%2f..%2f..%2fsecret.txt", "/v/abc/%2e%2e/%2e%2e/%2e%2e/secret.txt",
                     "/%252e%252e/secret.txt", "/..\\secret.txt", "/..%5csecret.txt", "/.%2e/secret.txt",
                     "//secret.txt", "/./notes.txt", "/link.txt", "/../page-beside/x.txt", "/%2e%2e/page-beside/x.txt",
                     "/.hidden.txt", "/sub", "/program.py", "/notes.txt%00.html", "/%ff.txt",
                     "../secret.txt", "http://127.0.0.1/../secret.txt", "/index.html/"]:
            with self.subTest(path=path):
                status, _, body = self.served.get(path)
                self.assertEqual((status, body), (404, b"Not found\n"))

    def test_the_folders_own_files_are_served(self):
        for path, body in [("/", b"<!DOCTYPE html><title>t</title>\n"), ("/notes.txt", b"notes\n"),
                           ("/v/abc/a.js", b"1;\n"), ("/notes.txt?x=1", b"notes\n"), ("/n%6ftes.txt", b"notes\n")]:
            with self.subTest(path=path):
                status, got, answer = self.served.get(path)
                self.assertEqual((status, answer), (200, body))
                self.assertNotIn("content-encoding", got, "nothing packed to send")


class Connections(unittest.TestCase):
    """What a browser, a test harness or a stray client does to the connections themselves."""

    @classmethod
    def setUpClass(cls):
        cls.temp = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-server-test-"))
        cls.page = small_page(cls.temp / "page")
        cls.served = Served(cls.page)

    @classmethod
    def tearDownClass(cls):
        cls.served.stop()
        shutil.rmtree(cls.temp, ignore_errors=True)

    def test_a_burst_waits_in_the_listen_queue(self):
        """200 connections opened while every process of the server is stopped are all taken by
        the kernel at once (a queue of 5 dropped all but six), and each is answered once it runs."""
        sockets = []
        os.killpg(self.served.process.pid, signal.SIGSTOP)
        try:
            for _ in range(200):
                s = socket.socket()
                s.setblocking(False)
                s.connect_ex(("127.0.0.1", self.served.port))
                sockets.append(s)
            pending = set(sockets)
            deadline = time.monotonic() + 5  # a handshake the kernel makes takes microseconds
            while pending and time.monotonic() < deadline:
                pending -= {s for s in pending if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0 and
                            self.connected(s)}
                time.sleep(0.05)
            self.assertEqual(len(pending), 0, "connections the listen queue did not take")
        finally:
            os.killpg(self.served.process.pid, signal.SIGCONT)
        for s in sockets:
            s.setblocking(True)
            s.settimeout(10)
            got = answers(s, b"GET /notes.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            s.close()
            self.assertEqual([(status, body) for status, _, body in got], [(200, b"notes\n")])

    @staticmethod
    def connected(s):
        try:
            s.getpeername()
            return True
        except OSError:
            return False

    def test_revalidation_takes_weak_tags_and_star(self):
        status, headers, body = self.served.get("/notes.txt")
        tag = headers["etag"]
        self.assertTrue(tag.startswith('"') and tag.endswith('"'), tag)
        for cached, status in [(tag, 304), (f"W/{tag}", 304), ("*", 304), (f'"other", {tag}', 304),
                               (f'"other",W/{tag}', 304), ('"other"', 200), ('W/"other"', 200),
                               (tag[:-1] + '-br"', 200), ("", 200), (f"W/ {tag}", 200)]:
            with self.subTest(cached=cached):
                got = self.served.get("/notes.txt", {"If-None-Match": cached})
                self.assertEqual((got[0], got[2]), (status, b"" if status == 304 else b"notes\n"))
                self.assertEqual(got[1]["etag"], tag)
        self.assertEqual(self.served.get("/missing.txt", {"If-None-Match": "*"})[0], 404)

    def test_a_body_is_never_the_next_request(self):
        """A body sent with a GET (here a request for another file itself) is dropped; one whose length
        cannot be known, or too long to drop, ends the connection after its answer; a length that is
        no length is 400 and the end."""
        inner = b"GET /v/abc/a.js HTTP/1.1\r\nHost: x\r\n\r\n"
        last = b"GET /index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
        notes = (200, b"notes\n")
        index = (200, (self.page / "index.html").read_bytes())
        cases = [
            # what is sent, the answers
            (b"GET /notes.txt HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % len(inner) + inner + last,
             [notes, index]),
            (b"HEAD /notes.txt HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % len(inner) + inner + last,
             [(200, b""), index]),
            (b"GET /notes.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n" + last, [notes, index]),
            (b"GET /notes.txt HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n%x\r\n" % len(inner) +
             inner + b"\r\n0\r\n\r\n" + last, [notes]),
            (b"GET /notes.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n" + inner, [notes]),
            (b"GET /notes.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 1x\r\n\r\n" + inner, [(400, b"Bad Request\n")]),
            (b"GET /notes.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd" + inner,
             [(400, b"Bad Request\n")]),
            (b"GET /notes.txt HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n" + inner, [(400, b"Bad Request\n")]),
        ]
        for data, wanted in cases:
            with self.subTest(data=data[:80]):
                with self.served.connect() as connection:
                    got = answers(connection, data, heads=1 if data.startswith(b"HEAD") else 0)
                self.assertEqual([(status, body) for status, _, body in got], wanted)
                if len(wanted) == 1:
                    self.assertEqual(got[0][1].get("connection"), "close")

    def test_connections_kept_and_closed_as_asked(self):
        cases = [
            # request, whether the connection stays open for another
            (b"GET /notes.txt HTTP/1.1\r\nHost: x\r\n\r\n", True),
            (b"GET /notes.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", False),
            (b"GET /notes.txt HTTP/1.0\r\n\r\n", False),
            (b"GET /notes.txt HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", True),
            (b"GET /missing.txt HTTP/1.1\r\nHost: x\r\n\r\n", True),
            (b"\r\n\r\nGET /notes.txt HTTP/1.1\r\nHost: x\r\n\r\n", True),  # blank lines before it
        ]
        for request, kept in cases:
            with self.subTest(request=request):
                with self.served.connect() as connection:
                    connection.sendall(request)
                    stream = connection.makefile("rb")
                    status, headers, _ = read_answer(stream)
                    if request.startswith(b"GET /notes.txt HTTP/1.0") and kept:
                        self.assertEqual(headers.get("connection"), "keep-alive", "an HTTP/1.0 client waits for the close otherwise")
                    if kept:
                        connection.sendall(b"GET /v/abc/a.js HTTP/1.1\r\nHost: x\r\n\r\n")
                        self.assertEqual(read_answer(stream)[2], b"1;\n")
                    else:
                        self.assertEqual(headers.get("connection"), "close")
                        self.assertIsNone(read_answer(stream))

    def test_many_requests_on_one_connection_at_once(self):
        """Requests sent one after another without waiting (pipelined) are answered in order."""
        names = ["notes.txt", "v/abc/a.js", "missing.txt", "index.html"] * 25
        data = b"".join(b"GET /%s HTTP/1.1\r\nHost: x\r\n\r\n" % name.encode() for name in names)
        with self.served.connect() as connection:
            got = answers(connection, data + b"GET /notes.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        wanted = [(self.page / name).read_bytes() if (self.page / name).exists() else b"Not found\n" for name in names]
        self.assertEqual([body for _, _, body in got], wanted + [b"notes\n"])


class Faults(unittest.TestCase):
    """Clients that go away or stall, on a server of its own each, whose standard error is read."""

    def setUp(self):
        self.temp = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-server-test-"))
        self.addCleanup(shutil.rmtree, self.temp, ignore_errors=True)
        self.page = small_page(self.temp / "page")

    @staticmethod
    def reset(connection):
        """Closes the connection with a reset (RST), as a tab closed or a client killed does."""
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        connection.close()

    def resets(self, served):
        """Clients reset in the middle of their request, before their answer and in the middle of it."""
        with served.connect() as connection:
            connection.sendall(b"GET /notes.t")
            time.sleep(0.2)
            self.reset(connection)
        for _ in range(3):
            connection = served.connect()
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            connection.sendall(b"GET /large.data HTTP/1.1\r\nHost: x\r\n\r\n")
            connection.recv(1000)
            time.sleep(0.2)  # the server is writing the rest
            self.reset(connection)
        time.sleep(0.5)
        self.assertEqual(served.get("/notes.txt")[2], b"notes\n", "still serving")

    def test_a_clients_reset_is_quiet_under_quiet(self):
        served = Served(self.page, capture=True)
        self.addCleanup(served.stop)  # when the test fails before its own stop()
        self.resets(served)
        self.assertEqual(served.stop(), "")

    def test_a_clients_reset_is_one_line_without_quiet(self):
        served = Served(self.page, quiet=False, capture=True)
        self.addCleanup(served.stop)  # when the test fails before its own stop()
        self.resets(served)
        text = served.stop()
        self.assertNotIn("Traceback", text)
        self.assertGreaterEqual(text.count("connection ended"), 3, text)

    def test_idle_connections_are_closed(self):
        """A connection that sends nothing, half a request, or nothing after an answer, is closed by
        the server after its idle timeout (an idle connection used to hold a thread for ever), and
        quietly: a browser leaves its connections idle all the time."""
        served = Served(self.page, "--idle-timeout", "0.5", quiet=False, capture=True)
        self.addCleanup(served.stop)  # when the test fails before its own stop()
        for sent, answered in [(b"", 0), (b"GET /notes.txt HTTP/1.1\r\nHost:", 0),
                               (b"GET /notes.txt HTTP/1.1\r\nHost: x\r\n\r\n", 1)]:
            with self.subTest(sent=sent):
                with served.connect() as connection:
                    connection.settimeout(30)  # only a guard: the server closes it well before
                    got = answers(connection, sent)
                self.assertEqual(len(got), answered)
        lines = served.stop().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn('"GET /notes.txt HTTP/1.1" 200', lines[0])

    def test_a_slow_reader_gets_the_whole_file(self):
        """A client that takes longer than the idle timeout to read a large file, but keeps reading,
        gets all of it: the timeout is for a connection that stands still."""
        served = Served(self.page, "--idle-timeout", "0.5")
        self.addCleanup(served.stop)
        with socket.socket() as connection:
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 16)  # little held for us
            connection.settimeout(30)
            connection.connect(("127.0.0.1", served.port))
            connection.sendall(b"GET /large.data HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            received = b""
            while piece := connection.recv(1 << 16):
                received += piece
                time.sleep(0.02)  # 8 MiB at some 3 MiB a second: about five times the timeout
        self.assertTrue(received.endswith((self.page / "large.data").read_bytes()))

    def test_a_reader_that_stands_still_is_cut_off(self):
        """A client that asks for a large file and reads nothing is dropped after the idle timeout,
        with what was waiting for it, instead of being held for ever."""
        served = Served(self.page, "--idle-timeout", "0.5")
        self.addCleanup(served.stop)
        with socket.socket() as connection:
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 16)
            connection.settimeout(30)
            connection.connect(("127.0.0.1", served.port))
            connection.sendall(b"GET /large.data HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            time.sleep(3)  # six times the timeout
            received = 0
            try:
                while piece := connection.recv(1 << 16):
                    received += len(piece)
            except ConnectionResetError:
                pass
        self.assertLess(received, (self.page / "large.data").stat().st_size)

    def test_the_workers_end_with_the_server(self):
        """Stopped, the server stops its workers; killed outright, its workers stop by themselves and
        the port is free again."""
        cores = len(os.sched_getaffinity(0))
        expected = min(3, cores) if cores > 1 else 0
        served = Served(self.page, "--workers", "3")
        self.addCleanup(served.stop)
        deadline = time.monotonic() + 30  # the first worker may answer before the last is started
        while len(served.workers()) < expected and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(served.workers()), expected)
        served.stop()
        self.assertEqual(served.workers(), [])
        served = Served(self.page, "--workers", "3")
        self.addCleanup(served.stop)
        os.kill(served.process.pid, signal.SIGKILL)
        served.process.wait()
        deadline = time.monotonic() + 30
        while served.workers() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(served.workers(), [])
        with self.assertRaises(ConnectionRefusedError):
            served.connect().close()

    def test_a_port_in_use_is_one_line(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            done = subprocess.run([sys.executable, str(SERVER), "--port", str(port), str(self.page)],
                                  capture_output=True, text=True, timeout=30)
        self.assertEqual((done.returncode, done.stderr),
                         (1, f"web_server: cannot listen on 127.0.0.1:{port}: Address already in use\n"))


if __name__ == "__main__":
    if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]):
        FOLDER = pathlib.Path(sys.argv.pop(1)).resolve()
    # 77 when every test asked for was skipped, as CTest counts it (tests/web/CMakeLists.txt).
    result = unittest.main(verbosity=2, exit=False).result
    everything_skipped = bool(result.skipped) and len(result.skipped) >= result.testsRun  # a class skipped runs none
    sys.exit(0 if result.wasSuccessful() and not everything_skipped else 77 if everything_skipped else 1)
