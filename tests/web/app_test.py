#!/usr/bin/env python3
"""The web page as an app, in headless Chromium over the DevTools protocol, from the page's own
server (tools/web_server.py) on a copy of the built folder: the manifest read and nothing keeping
the page from being installed; the service worker's cache; the network off and the page reloaded,
a game played offline and its score kept; a new build served and the page reloaded: the new files
in use and the old cache gone. And the page's Content-Security-Policy: nothing inline, nothing
blocked while the game runs, and the licences it links to.

Usage: app_test.py PAGE_FOLDER [unittest names...]   (CTest runs each test on build/web/page: tests/web/run.sh)
"""
import base64
import hashlib
import html.parser
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from browser import Browser, ProtocolError
from canvas_screen import ScreenReader
from plain_host import PlainHost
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
            shutil.copy(built / f"icon-{size}.png", icons / f"zigzo-{size}.png")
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

    def replays_offline(self):
        """The game just played, shared and its link opened with the network off: it plays back to
        its end (the worker keeps the player of links beside the game)."""
        text = self.page.evaluate("Module.zigzo.recording")
        self.page.navigate("about:blank")  # a new page, not a new fragment of this one
        self.page.navigate(self.url + "#replay=" + urllib.parse.quote(text.rstrip("\n"), safe="-_.!~*'()"))
        self.wait_until("document.readyState === 'complete' && !document.getElementById('ended').hidden", timeout=60.0)
        self.assertRegex(self.page.evaluate("document.getElementById('ended-text').textContent"),
                         r"^The replay has ended: Classic, final score \d+\.$")
        self.assertIn("-replay.wasm", " ".join(self.loaded()), "played by the player of links")
        self.page.navigate("about:blank")
        self.open_page()  # the game again, from the cache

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
        self.assertEqual(icons, {(f"{self.url}v/{self.build}/icon-192.png", "192x192"),
                                 (f"{self.url}v/{self.build}/icon-512.png", "512x512")})
        for size in (192, 512):
            png = urllib.request.urlopen(f"{self.url}v/{self.build}/icon-{size}.png").read()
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
                         [f"/v/{self.build}/{name}" for name in ("zigzo-replay.js", "zigzo-replay.wasm",
                                                                 "zigzo.js", "zigzo.wasm")],
                         "the program this browser runs and its player of links, not the fallback")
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
            self.replays_offline()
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
                             [f"/v/{self.build}/{name}" for name in ("zigzo-asyncify-replay.js", "zigzo-asyncify-replay.wasm",
                                                                     "zigzo-asyncify.js", "zigzo-asyncify.wasm")])
            self.network(offline=True)
            try:
                self.open_page(reload=True)
                self.assertEqual(self.page.evaluate("typeof Module.zigzo.suspending"), "undefined", "the fallback runs")
                self.assertIn(f"FALLBACK ({time.strftime('%Y')})", self.play_a_game("FALLBACK"))
                self.replays_offline()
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
            found, policy, links, scripts, in_script = [], None, [], [], False

            def handle_starttag(self, tag, attrs):
                attrs = dict(attrs)
                if tag == "style":
                    self.found.append(tag)
                if tag == "script" and "src" not in attrs:
                    self.in_script = True
                    self.scripts.append("")
                self.found += [name for name in attrs if name == "style" or name.startswith("on")]
                if tag == "meta" and attrs.get("http-equiv", "").lower() == "content-security-policy":
                    self.policy = attrs["content"]
                if tag == "a":
                    self.links.append(attrs["href"])

            def handle_endtag(self, tag):
                self.in_script = self.in_script and tag != "script"

            def handle_data(self, data):
                if self.in_script:
                    self.scripts[-1] += data

        page = Inline()
        page.feed((self.folder / "index.html").read_text())
        self.assertEqual(page.found, [], "inline style or handlers in index.html")
        # The one inline script (the folder's address given its slash) runs by its hash alone.
        self.assertEqual(len(page.scripts), 1)
        digest = base64.b64encode(hashlib.sha256(page.scripts[0].encode()).digest()).decode()
        self.assertIn(f"'sha256-{digest}'", page.policy)
        self.assertEqual(sorted(page.links), sorted(["FONT-NOTICE.txt", "GPL-2.txt", "LICENSE.txt"] * 2),
                         "the licences linked with scripts on and off")
        self.assertRegex(page.policy, r"script-src 'self' 'sha256-[A-Za-z0-9+/=]+' 'wasm-unsafe-eval'(;|$)")
        self.assertNotRegex(page.policy, r"unsafe-inline|'unsafe-eval'|\*")
        self.assertTrue(urllib.request.urlopen(self.url + "LICENSE.txt").read().startswith(b"MIT License"))
        self.assertIn(b"GNU GENERAL PUBLIC LICENSE", urllib.request.urlopen(self.url + "GPL-2.txt").read())
        self.assertIn(b"default8x16.psf", urllib.request.urlopen(self.url + "FONT-NOTICE.txt").read())

    def test_with_scripts_off_the_page_says_so_and_links_its_licences(self):
        self.page.send("Emulation.setScriptExecutionDisabled", {"value": True})
        try:
            self.page.navigate(self.url)
            self.wait_until_loaded()
            shown = self.page.send("Runtime.evaluate", {"expression": "document.body.innerText", "returnByValue": True})
            text = shown["result"]["value"]
            self.assertIn("it needs JavaScript", text)
            links = self.page.send("Runtime.evaluate", {"returnByValue": True, "expression":
                "Array.from(document.querySelectorAll('a')).filter(a => a.checkVisibility({visibilityProperty: true}))"
                ".map(a => a.getAttribute('href')).sort()"})["result"]["value"]
            self.assertEqual(links, ["FONT-NOTICE.txt", "GPL-2.txt", "LICENSE.txt"], "the licences in view")
        finally:
            self.page.send("Emulation.setScriptExecutionDisabled", {"value": False})

    def wait_until_loaded(self):
        deadline = time.monotonic() + 15
        while self.page.send("Runtime.evaluate", {"expression": "document.readyState",
                                                  "returnByValue": True})["result"].get("value") != "complete":
            self.assertLess(time.monotonic(), deadline, "the page never loaded")
            time.sleep(0.05)


# A site that shows the game in a frame of its own: a field of the site's own, which has the
# keyboard, and the game beside it (its address for GAME).
FRAMING = """<!DOCTYPE html><html><body><input id="mine" autofocus>
<iframe id="game" src="GAME" width="700" height="560" SANDBOX></iframe></body></html>"""


class Hosted(unittest.TestCase):
    """The page on plain static hosts, as players and sites put it up: in a folder of the site,
    its address with or without the slash, a new build served by a host that sets no caching, and
    in another site's frame."""

    @classmethod
    def setUpClass(cls):
        cls.temp = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-hosted-test-"))
        cls.folder = cls.temp / "page"
        cls.build = assemble(cls.folder)
        cls.profile = tempfile.mkdtemp(prefix="zigzo-hosted-profile-")
        cls.browser = Browser(cls.profile)
        cls.page = cls.browser.page()
        cls.reader = ScreenReader()
        cls.workers = {}

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.temp, ignore_errors=True)

    def host(self, *args, **options):
        host = PlainHost(*args, **options)
        self.addCleanup(host.stop)
        self.url = host.url
        return host

    def setUp(self):
        self.page.navigate("about:blank")
        self.page.send("Storage.clearDataForOrigin", {"origin": "http://127.0.0.1", "storageTypes": "all"})

    wait_until, rows, wait_for = web_test.WebPage.wait_until, web_test.WebPage.rows, web_test.WebPage.wait_for
    controlled, loaded, network = App.controlled, App.loaded, App.network

    def plays_at(self, address, folder_path):
        self.page.navigate(address)
        self.wait_until(f"location.pathname === {folder_path!r} && document.readyState === 'complete' && "
                        "window.Module && Module.zigzo && Module.zigzo.running")
        self.wait_for("Press either C or L")

    def test_the_folders_address_without_its_slash_plays_online_and_offline(self):
        # A host that answers the address without the slash with the page itself: the page goes to
        # the slash, where its files are.
        host = self.host(self.folder, "/games/zigzo", slash="serve")
        self.plays_at(host.url.rstrip("/"), "/games/zigzo/")
        # One that redirects to the slash, the page only ever opened at the slash: offline, the
        # address without it plays too (the browser keeps the host's redirect).
        self.setUp()
        host = self.host(self.folder, "/games/zigzo", slash="redirect")
        self.plays_at(host.url, "/games/zigzo/")
        self.controlled()
        self.network(offline=True)
        try:
            self.page.navigate("about:blank")
            self.plays_at(host.url.rstrip("/"), "/games/zigzo/")
        finally:
            self.network(offline=False)

    def test_a_new_build_on_a_plain_host_plays_on_the_visit_that_finds_it(self):
        folder = self.temp / "new-build"
        old = assemble(folder)
        # Put up some days ago: the browser may keep the page's own file for hours without asking.
        for path in folder.rglob("*"):
            os.utime(path, (time.time() - 10 * 86400,) * 2)
        host = self.host(folder, "/")
        self.plays_at(host.url, "/")
        self.controlled()
        self.plays_at(host.url, "/")  # a second visit, through the worker
        new = assemble(folder, "\n#another-build { color: #000; }\n")
        self.assertNotEqual(new, old)
        self.plays_at(host.url, "/")
        files = [path for path in self.loaded() if path.startswith("/v/")]
        self.assertIn(f"/v/{new}/page.js", files, "the new build on the visit that found it")
        self.assertEqual([path for path in files if not path.startswith(f"/v/{new}/")], [], "nothing of the old")

    def in_frame(self, expression):
        """The value of an expression on the document of the game's frame in the site's page (in a
        world of the test's own: the document's elements, not the page's scripts' names)."""
        tree = self.page.send("Page.getFrameTree")["frameTree"]
        if "childFrames" not in tree:
            # A frame of no origin of its own has a process of its own: a target to attach to.
            frames = [t for t in self.browser.send("Target.getTargets")["targetInfos"] if t["type"] == "iframe"]
            if not frames:
                raise ProtocolError("the frame is not there yet")
            session = self.browser.send("Target.attachToTarget", {"targetId": frames[0]["targetId"],
                                                                  "flatten": True})["sessionId"]
            result = self.browser.send("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                                       session=session)
            return result["result"].get("value")
        child = tree["childFrames"][0]["frame"]["id"]
        world = self.page.send("Page.createIsolatedWorld", {"frameId": child})["executionContextId"]
        result = self.page.send("Runtime.evaluate", {"expression": expression, "contextId": world,
                                                     "returnByValue": True, "awaitPromise": True})
        return result["result"].get("value")

    def frame_rows(self, text, timeout=15.0):
        """The game's screen in the frame, once it shows `text`."""
        frame = type("Frame", (), {"evaluate": lambda _, expression: self.in_frame(expression)})()
        deadline = time.monotonic() + timeout
        while True:
            try:
                shown = "\n".join(self.reader.rows(frame))
            except (KeyError, IndexError, TypeError, ProtocolError):
                shown = ""  # the frame not there yet
            if text in shown:
                return shown
            self.assertLess(time.monotonic(), deadline, f"the frame never showed {text!r}:\n{shown}")
            time.sleep(0.05)

    def test_in_another_sites_frame_the_game_takes_the_keys_only_when_clicked(self):
        game = self.host(self.folder, "/games/zigzo")
        site = self.host(self.temp, "/nothing", pages={
            "/framed.html": FRAMING.replace("GAME", game.url).replace("SANDBOX", ""),
            "/sandboxed.html": FRAMING.replace("GAME", game.url).replace("SANDBOX", 'sandbox="allow-scripts"')})
        self.assertNotEqual(site.port, game.port, "another origin")
        self.page.navigate(f"http://127.0.0.1:{site.port}/framed.html")
        self.frame_rows("Press either C or L")
        time.sleep(0.3)
        self.page.type("ab")
        self.assertEqual(self.page.evaluate("document.getElementById('mine').value"), "ab",
                         "the site keeps its keyboard while the game loads")
        self.assertIn("Press either C or L", self.frame_rows("Press either C or L"))
        left, top = self.page.evaluate("(r => [r.left, r.top])(document.getElementById('game').getBoundingClientRect())")
        for kind in ("mousePressed", "mouseReleased"):
            self.page.send("Input.dispatchMouseEvent", {"type": kind, "x": left + 100, "y": top + 100,
                                                       "button": "left", "clickCount": 1})
        self.assertTrue(self.in_frame("document.activeElement === document.getElementById('screen')"),
                        "a click gives the game the keys")
        self.page.type("C")
        self.assertEqual(self.page.evaluate("document.getElementById('mine').value"), "ab")
        self.frame_rows("SCORE =")

        # Sandboxed without its own origin the page cannot fetch its program: it says what the site
        # must allow.
        self.page.navigate(f"http://127.0.0.1:{site.port}/sandboxed.html")
        deadline = time.monotonic() + 15
        while True:
            try:
                if self.in_frame("document.readyState === 'complete' && document.getElementById('note').textContent"):
                    break
            except ProtocolError:
                pass  # the frame not there yet
            self.assertLess(time.monotonic(), deadline, "no note in the sandboxed frame")
            time.sleep(0.05)
        time.sleep(0.5)  # whatever else the page would do has had its chance
        self.assertIn('sandbox="allow-scripts allow-same-origin"', self.in_frame("document.getElementById('note').textContent"))
        self.assertTrue(self.in_frame("document.getElementById('ended').hidden"), "no line of a stop")


if __name__ == "__main__":
    FOLDER = pathlib.Path(sys.argv.pop(1)).resolve()
    # 77 when every test asked for was skipped, as CTest counts it (tests/web/CMakeLists.txt).
    result = unittest.main(verbosity=2, exit=False).result
    everything_skipped = bool(result.skipped) and len(result.skipped) >= result.testsRun  # a class skipped runs none
    sys.exit(0 if result.wasSuccessful() and not everything_skipped else 77 if everything_skipped else 1)
