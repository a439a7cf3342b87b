#!/usr/bin/env python3
"""Tests of the page's folder and of the server tools/web.sh runs (tools/web_server.py).

  server_test.py PAGE_FOLDER [unittest names...]   (CTest runs each test on build/web/page: tests/web/run.sh)

Every file of the built folder with and without Accept-Encoding: its bytes, encoding, type and cache
lifetime; the folder holds the page's files and nothing else; paths that leave the folder (.., its
encoded forms, a link out), the build tree beside it, directories, hidden files and the compressed
forms by name are all 404.
"""
import gzip
import http.client
import os
import pathlib
import shutil
import socket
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
    """The server on `folder`, on a free port, until stop()."""

    def __init__(self, folder):
        self.port = free_port()
        self.process = subprocess.Popen([sys.executable, str(SERVER), "--quiet", "--port", str(self.port), str(folder)])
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

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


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
            ["index.html", "sw.js", "manifest.webmanifest", "icon-192.png", "icon-512.png", "LICENSE.txt",
             "FONT-NOTICE.txt", "GPL-2.txt", "default8x16.psf"] +
            [f"v/{build}/{name}" for name in ("page.js", "page.css", "zigzo.js", "zigzo.wasm",
                                              "zigzo-asyncify.js", "zigzo-asyncify.wasm")]))
        html = (FOLDER / "index.html").read_text()
        self.assertIn(f'src="v/{build}/page.js"', html)
        self.assertIn(f'href="v/{build}/page.css"', html)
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


if __name__ == "__main__":
    if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]):
        FOLDER = pathlib.Path(sys.argv.pop(1)).resolve()
    # 77 when every test asked for was skipped, as CTest counts it (tests/web/CMakeLists.txt).
    result = unittest.main(verbosity=2, exit=False).result
    everything_skipped = bool(result.skipped) and len(result.skipped) >= result.testsRun  # a class skipped runs none
    sys.exit(0 if result.wasSuccessful() and not everything_skipped else 77 if everything_skipped else 1)
