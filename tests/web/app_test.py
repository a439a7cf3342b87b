#!/usr/bin/env python3
"""The web page as an app, in headless Chromium over the DevTools protocol, from the page's own
server (tools/web_server.py) on a copy of the built folder: the manifest read and nothing keeping
the page from being installed; the service worker's cache; the network off and the page reloaded,
a game played offline and its score kept; a new build served and the page reloaded: the new files
in use and the old cache gone. And the page's Content-Security-Policy: nothing inline, nothing
blocked while the game runs, and the licences it links to.

Usage: app_test.py PAGE_FOLDER [unittest names...]   (CTest runs each test on build/web/page: tests/web/run.sh)
"""
import html.parser
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from browser import Browser
from canvas_screen import ScreenReader
from server_test import Served
import web_test

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCES = ROOT / "platform" / "web"
FOLDER = None  # the built page, from the command line

# Violations of the page's policy, gathered from the start of every document.
WATCH_POLICY = """window.policyViolations = [];
document.addEventListener("securitypolicyviolation",
  e => window.policyViolations.push(e.violatedDirective + " " + e.blockedURI));"""


def build_of(folder):
    return next((folder / "v").iterdir()).name


def assemble(out, page_css_extra=""):
    """The page put together anew by the build's own step from the built folder's program and this
    repository's page sources; `page_css_extra` makes it a build of other content."""
    work = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-app-build-"))
    try:
        built = FOLDER / "v" / build_of(FOLDER)
        sources, icons = work / "sources", work / "icons"
        shutil.copytree(SOURCES, sources)
        (sources / "page.css").write_text((SOURCES / "page.css").read_text() + page_css_extra)
        icons.mkdir()
        for size in (192, 512):
            shutil.copy(FOLDER / f"icon-{size}.png", icons / f"zigzo-{size}.png")
        subprocess.run([sys.executable, str(SOURCES / "assemble_page.py"), "--program", str(built),
                        "--fallback", str(built), "--sources", str(sources), "--icons", str(icons), "--font", str(FOLDER / "default8x16.psf"),
                        "--licence", str(FOLDER / "LICENSE.txt"), "--gpl", str(FOLDER / "GPL-2.txt"),
                        "--version", "0.00", "--out", str(out)], check=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return build_of(out)


class App(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-app-test-"))
        cls.folder = cls.temp / "page"
        cls.build = assemble(cls.folder)
        cls.served = Served(cls.folder)
        cls.url = f"http://127.0.0.1:{cls.served.port}/"
        cls.profile = tempfile.mkdtemp(prefix="zigzo-app-profile-")
        cls.browser = Browser(cls.profile)
        cls.page = cls.browser.page()
        cls.page.send("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH_POLICY})
        cls.reader = ScreenReader()
        cls.workers = {}  # the service workers' sessions, by target

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.served.stop()
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.temp, ignore_errors=True)

    def setUp(self):
        self.page.navigate("about:blank")
        self.page.send("Storage.clearDataForOrigin", {"origin": self.url.rstrip("/"), "storageTypes": "all"})

    # The page tests' helpers for playing and reading the stored scores (not their tests).
    wait_until, rows, wait_for, score = (web_test.WebPage.wait_until, web_test.WebPage.rows,
                                         web_test.WebPage.wait_for, web_test.WebPage.score)
    steer, to_the_tables, play_to_name_prompt = (web_test.WebPage.steer, web_test.WebPage.to_the_tables,
                                                 web_test.WebPage.play_to_name_prompt)
    stored, stored_scores = web_test.WebPage.stored, web_test.WebPage.stored_scores

    def open_page(self, reload=False):
        if reload:
            self.page.reload()
        else:
            self.page.navigate(self.url)
        self.wait_until("document.readyState === 'complete' && window.Module && Module.zigzo && Module.zigzo.running")
        return "\n".join(self.wait_for("Press either C or L"))

    def controlled(self):
        """Waits until the service worker is active and controls the page; its cache names."""
        self.wait_until("navigator.serviceWorker.controller && navigator.serviceWorker.controller.state === 'activated'")
        return self.page.evaluate("caches.keys()")

    def loaded(self):
        """The page's own files the page has loaded since it was opened, by path."""
        return self.page.evaluate("""[location.pathname, ...performance.getEntriesByType("resource")
            .map(e => new URL(e.name).pathname)]""")

    def network(self, offline):
        """The network off (or back) for the page and for its service worker, which fetches for it."""
        conditions = {"offline": offline, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1}
        for target in self.browser.send("Target.getTargets")["targetInfos"]:
            if target["type"] == "service_worker" and target["url"].startswith(self.url):
                if target["targetId"] not in self.workers:  # each session emulates on its own
                    self.workers[target["targetId"]] = self.browser.send(
                        "Target.attachToTarget", {"targetId": target["targetId"], "flatten": True})["sessionId"]
                    self.browser.send("Network.enable", session=self.workers[target["targetId"]])
                self.browser.send("Network.emulateNetworkConditions", conditions, session=self.workers[target["targetId"]])
        self.page.send("Network.enable")
        self.page.send("Network.emulateNetworkConditions", conditions)

    def play_a_game(self, name):
        """A Classic game steered to a place in the tables, `name` entered; the tables shown."""
        self.play_to_name_prompt()
        self.page.type(name)
        self.page.press("Enter")
        return "\n".join(self.wait_for("High Scores - Classic"))

    def test_the_manifest_and_nothing_against_installing(self):
        self.open_page()
        self.controlled()  # an installable page has a service worker
        manifest = self.page.send("Page.getAppManifest")
        self.assertEqual(manifest["url"], self.url + "manifest.webmanifest")
        self.assertEqual(manifest["errors"], [])
        written, parsed = json.loads(manifest["data"]), manifest["manifest"]
        self.assertEqual((written["name"], written["short_name"]), ("Zigzo", "Zigzo"))
        self.assertIn(written["display"], ("standalone", "fullscreen"))
        self.assertEqual((written["background_color"], written["theme_color"]), ("#000000", "#000000"))
        self.assertEqual((parsed["startUrl"], parsed["scope"]), (self.url, self.url))
        icons = {(icon["url"], icon["sizes"]) for icon in parsed["icons"]}
        self.assertEqual(icons, {(self.url + "icon-192.png", "192x192"), (self.url + "icon-512.png", "512x512")})
        for size in (192, 512):
            png = urllib.request.urlopen(f"{self.url}icon-{size}.png").read()
            self.assertEqual((png[:8], int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")),
                             (b"\x89PNG\r\n\x1a\n", size, size))
        self.assertEqual(self.page.send("Page.getInstallabilityErrors")["installabilityErrors"], [])

    def test_offline_after_one_visit_then_a_new_build_takes_over(self):
        self.open_page()
        self.assertEqual(self.controlled(), [f"zigzo-{self.build}"])
        cached = self.page.evaluate(f"""caches.open("zigzo-{self.build}").then(c => c.keys())
            .then(keys => keys.map(k => new URL(k.url).pathname).sort())""")
        self.assertIn("/", cached)
        self.assertEqual([path for path in cached if "/zigzo" in path],
                         [f"/v/{self.build}/zigzo.js", f"/v/{self.build}/zigzo.wasm"],
                         "the program this browser runs, not the fallback")
        self.assertNotIn("/sw.js", cached)
        self.assertFalse([path for path in cached if "scores" in path.lower()], "the scores are not in the cache")

        # The network off: the page comes from the cache and plays.
        self.network(offline=True)
        try:
            self.open_page(reload=True)
            self.assertFalse(self.page.evaluate("navigator.onLine"), "the page sees no network")
            gone = self.page.evaluate("fetch('not-cached.txt').then(() => 'answered', () => 'no network')")
            self.assertEqual(gone, "no network", "nothing reaches the server")
            shown = self.play_a_game("OFFLINE")
            self.assertIn(f"OFFLINE ({time.strftime('%Y')})", shown)
        finally:
            self.network(offline=False)
        self.assertIn("OFFLINE", self.stored_scores(), "the score kept with the network back")

        # A new build on the server: one reload plays it, and its worker puts away the old cache.
        new_build = assemble(self.folder, "\n#another-build { color: #000; }\n")  # comments are not shipped
        self.assertNotEqual(new_build, self.build)
        self.open_page(reload=True)
        files = [path for path in self.loaded() if path.startswith("/v/")]
        self.assertIn(f"/v/{new_build}/zigzo.wasm", files)
        self.assertEqual([path for path in files if not path.startswith(f"/v/{new_build}/")], [],
                         "no file of the old build")
        deadline = time.monotonic() + 15
        while self.page.evaluate("caches.keys()") != [f"zigzo-{new_build}"]:
            if time.monotonic() > deadline:
                self.fail(f"the caches after the new build: {self.page.evaluate('caches.keys()')}")
            time.sleep(0.1)
        self.assertIn(f"OFFLINE ({time.strftime('%Y')})", self.play_a_game("NEW BUILD"), "the scores outlive a new build")
        self.__class__.build = new_build

    def test_offline_after_one_visit_on_the_asyncify_fallback(self):
        # A browser that cannot suspend WebAssembly itself: the worker keeps the fallback program.
        hidden = self.page.send("Page.addScriptToEvaluateOnNewDocument", {"source": "delete WebAssembly.Suspending;"})
        try:
            self.open_page()
            self.assertEqual(self.controlled(), [f"zigzo-{self.build}"])
            cached = self.page.evaluate(f"""caches.open("zigzo-{self.build}").then(c => c.keys())
                .then(keys => keys.map(k => new URL(k.url).pathname).sort())""")
            self.assertEqual([path for path in cached if "/zigzo" in path],
                             [f"/v/{self.build}/zigzo-asyncify.js", f"/v/{self.build}/zigzo-asyncify.wasm"])
            self.network(offline=True)
            try:
                self.open_page(reload=True)
                self.assertEqual(self.page.evaluate("typeof Module.zigzo.suspending"), "undefined", "the fallback runs")
                self.assertIn(f"FALLBACK ({time.strftime('%Y')})", self.play_a_game("FALLBACK"))
            finally:
                self.network(offline=False)
        finally:
            self.page.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": hidden["identifier"]})
        self.assertIn("FALLBACK", self.stored_scores(), "the score kept with the network back")

    def test_the_policy_allows_the_page_and_nothing_inline(self):
        self.open_page()
        self.play_a_game("POLICY")
        self.assertEqual(self.page.evaluate("window.policyViolations"), [], "nothing the page does is blocked")
        self.page.evaluate("""(() => { const s = document.createElement("script");
                               s.textContent = "window.inlineRan = true"; document.body.appendChild(s); })(), 0""")
        self.wait_until("window.policyViolations.length > 0")
        self.assertFalse(self.page.evaluate("!!window.inlineRan"), "an inline script is refused")
        self.assertIn("script-src", self.page.evaluate("window.policyViolations")[0])

        class Inline(html.parser.HTMLParser):
            found, policy, links = [], None, []

            def handle_starttag(self, tag, attrs):
                attrs = dict(attrs)
                if tag == "style" or (tag == "script" and "src" not in attrs):
                    self.found.append(tag)
                self.found += [name for name in attrs if name == "style" or name.startswith("on")]
                if tag == "meta" and attrs.get("http-equiv", "").lower() == "content-security-policy":
                    self.policy = attrs["content"]
                if tag == "a":
                    self.links.append(attrs["href"])

        page = Inline()
        page.feed((self.folder / "index.html").read_text())
        self.assertEqual(page.found, [], "inline script, style or handlers in index.html")
        self.assertRegex(page.policy, r"script-src 'self' 'wasm-unsafe-eval'(;|$)")
        self.assertNotRegex(page.policy, r"unsafe-inline|'unsafe-eval'|\*")
        self.assertEqual(sorted(page.links), ["FONT-NOTICE.txt", "GPL-2.txt", "LICENSE.txt"])
        self.assertTrue(urllib.request.urlopen(self.url + "LICENSE.txt").read().startswith(b"MIT License"))
        self.assertIn(b"GNU GENERAL PUBLIC LICENSE", urllib.request.urlopen(self.url + "GPL-2.txt").read())
        self.assertIn(b"default8x16.psf", urllib.request.urlopen(self.url + "FONT-NOTICE.txt").read())


if __name__ == "__main__":
    FOLDER = pathlib.Path(sys.argv.pop(1)).resolve()
    # 77 when every test asked for was skipped, as CTest counts it (tests/web/CMakeLists.txt).
    result = unittest.main(verbosity=2, exit=False).result
    everything_skipped = bool(result.skipped) and len(result.skipped) >= result.testsRun  # a class skipped runs none
    sys.exit(0 if result.wasSuccessful() and not everything_skipped else 77 if everything_skipped else 1)
