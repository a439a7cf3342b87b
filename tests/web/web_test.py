#!/usr/bin/env python3
"""End-to-end tests of the web page in headless Chromium: the title frame's pixels against the PC
font, a Classic game steered into the wall with a name entered, the tables after a reload, a save
that fails, a Levels game, a trail of 60 on to level 2, the break, the error screen of a missing score file, and the closing
screen with the page's line after it; a gamepad alone from the title to a name chosen letter by
letter; Share as soon as a game is over; a first visit fetching each file of the build once; the
stored scores with two tabs of the page, a full quota, a
storage that never finishes a write, a damaged or cut record, a storage cleared while the page is
open, and the page opened as a file.

Usage: web_test.py URL [unittest names...]   (tests/web/page_case.sh serves the built page for each test)
"""
import base64
import pathlib
import re
import shutil
import sys
import tempfile
import time
import unittest
import urllib.parse
import zlib

from browser import Browser, ProtocolError
from canvas_screen import PALETTE, ScreenReader, shown_screen
from server_test import Served

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from recording_text import with_other_claim  # noqa: E402
from steering import FIELD_COLUMNS, FIELD_ROWS, TRAIL, Steering, at, run_length  # noqa: E402

URL = None
PAGE_FOLDER = pathlib.Path(__file__).resolve().parents[2] / "build" / "web" / "page"  # what tests/web/page_case.sh serves

# The site's stored files as the page keeps them (IndexedDB "/scores", store "FILE_DATA", a record a
# file): key -> {mode, text} with text None where the record holds no bytes. Run in a page of the site.
STORED = """new Promise((resolve, reject) => {
  const open = indexedDB.open("/scores");
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result, all = {};
    if (!db.objectStoreNames.contains("FILE_DATA")) { db.close(); resolve(all); return; }
    const cursor = db.transaction(["FILE_DATA"]).objectStore("FILE_DATA").openCursor();
    cursor.onerror = () => reject(cursor.error);
    cursor.onsuccess = () => {
      const at = cursor.result;
      if (!at) { db.close(); resolve(all); return; }
      const value = at.value || {};
      const bytes = ArrayBuffer.isView(value.contents) || Array.isArray(value.contents) ? Array.from(value.contents) : null;
      all[at.key] = {mode: value.mode === undefined ? null : value.mode,
                     text: bytes ? String.fromCharCode(...bytes) : null};
      at.continue();
    };
  };
})"""

# Puts RECORD (a JavaScript expression) as the stored score file, in the form the page's storage
# has always had (database version 21, an index of the times), before the page has run.
PUT_RECORD = """new Promise((resolve, reject) => {
  const open = indexedDB.open("/scores", 21);
  open.onupgradeneeded = () => {
    open.result.createObjectStore("FILE_DATA").createIndex("timestamp", "timestamp", {unique: false});
  };
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result, done = db.transaction(["FILE_DATA"], "readwrite");
    done.objectStore("FILE_DATA").put(RECORD, "/scores/ZIGZO4.HST");
    done.oncomplete = () => { db.close(); resolve(true); };
    done.onabort = () => reject(done.error);
  };
})"""

SCORE_KEY = "/scores/ZIGZO4.HST"

# Deletes the site's database of stored files from a page of the site, as any script of the site may:
# "deleted", or "still held" where an open tab's connection keeps it from going within 5 s.
DELETE_DATABASE = """new Promise(resolve => {
  const request = indexedDB.deleteDatabase("/scores");
  request.onsuccess = () => resolve("deleted");
  request.onerror = () => resolve("failed: " + request.error);
  setTimeout(() => resolve("still held"), 5000);
})"""

TITLE_ROWS = {
    3: "            Zigzo  v 4.03",
    9: "Move the zigzo around using Z X ' / and",
    14: "Classic (press C) - try to make the long",
    21: "Press either C or L to play, Q to quit",
}
def tables_export_parts(data):
    """The parts of an export of the tables, checked: [("scores", bytes), (recording name, bytes)...]."""
    lines = data.decode("ascii").split("\n")
    assert lines[0] == "zigzo-tables 1" and lines[-1] == "", lines[:1]
    body, at, parts = "", 1, []
    while not lines[at].startswith("end "):
        words = lines[at].split(" ")
        size, text = int(words[-1]), ""
        at += 1
        while len(text) < (size * 4 + 2) // 3:
            text += lines[at]
            at += 1
        parts.append((words[0] if words[0] == "scores" else words[1],
                      base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))))
    body = "\n".join(lines[:at]) + "\n"
    assert lines[at] == f"end {zlib.crc32(body.encode()):08x}", lines[at]
    return parts


def settled(read):
    """read(), again where the page navigated under it (a reload the page itself started, as its
    restart button does): the read met the old document going."""
    for attempt in range(100):
        try:
            return read()
        except ProtocolError as e:
            if "navigated or closed" not in str(e) or attempt == 99:
                raise
            time.sleep(0.02)


class PageTest(unittest.TestCase):
    """The page in a tab of its own browser, and the helpers that play it."""

    @classmethod
    def setUpClass(cls):
        cls.profile = tempfile.mkdtemp(prefix="zigzo-web-test-")
        cls.browser = Browser(cls.profile)
        cls.page = cls.browser.page()
        cls.reader = ScreenReader()
        cls.origin = re.match(r"https?://[^/]+", URL).group(0)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        # Every test starts as a first visit: nothing in the site's storage.
        self.page.navigate("about:blank")
        self.page.send("Storage.clearDataForOrigin", {"origin": self.origin, "storageTypes": "all"})
        self.open_page()

    # ---- the page ----
    # Every helper acts on the test's tab unless it is given another (`page`).

    def open_page(self, reload=False, page=None):
        page = page or self.page
        if reload:
            page.reload()
        else:
            page.navigate(URL)
        self.wait_until("document.readyState === 'complete' && window.Module && Module.zigzo && Module.zigzo.running",
                        page=page)
        return self.wait_for("Press either C or L", page=page)

    def wait_until(self, expression, timeout=15.0, page=None):
        page = page or self.page
        deadline = time.monotonic() + timeout
        while not settled(lambda: page.evaluate(f"!!({expression})")):
            if time.monotonic() > deadline:
                self.fail(f"the page never had {expression}")
            time.sleep(0.02)

    def rows(self, page=None):
        return self.reader.rows(page or self.page)

    def wait_for(self, *texts, timeout=15.0, page=None):
        deadline = time.monotonic() + timeout
        while True:
            rows = settled(lambda: self.rows(page))
            shown = "\n".join(rows)
            if any(text in shown for text in texts):
                return rows
            if time.monotonic() > deadline:
                self.fail(f"none of {texts!r} showed; the canvas shows:\n{shown}")
            time.sleep(0.03)

    def looks_at_rest(self):
        """How many different screens show in about a second while no key comes: 2 where the
        cursor blinks (about four times a second) and nothing else moves."""
        looks = set()
        deadline = time.monotonic() + 3.0  # a loaded machine may hold the page up for a moment
        for sample in range(200):
            looks.add("\n".join(self.rows()))
            if sample >= 12 and (len(looks) >= 2 or time.monotonic() > deadline):
                break
            # Uneven steps: where reading the canvas is slow, even ones could keep time with the
            # blink and see the same half of it every time.
            time.sleep(0.02 + 0.013 * (sample % 5))
        return len(looks)

    def score(self, rows):
        found = re.search(r"SCORE =\s+(\d+)", rows[2])
        return int(found.group(1)) if found else None

    # ---- playing ----

    def steer(self, target, timeout=40.0, page=None, press=None):
        """Steers a game that has just started by what the canvas shows until the score reaches
        `target`; True then, False when it crashed first. `press` presses a steering key (by
        default the keyboard's)."""
        page = page or self.page
        press = press or page.type
        rows = self.wait_for(TRAIL, page=page)
        heads = [(r, c) for r in FIELD_ROWS for c in FIELD_COLUMNS if at(rows, r, c) == TRAIL]
        self.assertEqual(len(heads), 1, "the head alone on the field")
        steering = Steering(heads[0])
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            rows = self.rows(page)
            if "PRESS SPACE" in rows[4]:
                return False
            if (self.score(rows) or 0) >= target or "CONGRATULATIONS!" in rows[9]:
                return True
            key = steering.next_key(rows)
            if key:
                press(key)
        self.fail("the steered game took too long")

    def to_the_tables(self, name, page=None):
        """After the space that ends the crash sequence: enters `name` where the result earns a
        place, and returns the tables screen."""
        page = page or self.page
        rows = self.wait_for("Please enter your name:", "High Scores - Levels", page=page)
        if "Please enter your name:" in "\n".join(rows):
            page.type(name)
            page.press("Enter")
        return self.wait_for("High Scores - Classic", page=page)

    def play_to_name_prompt(self, score=21, attempts=4, page=None):
        page = page or self.page
        for _ in range(attempts):
            self.wait_for("Press either C or L", page=page)
            page.type("C")
            self.wait_for("THE ZIGZO GAME", page=page)
            if self.steer(score, page=page):
                page.type("a" * 45)  # keys that do not steer step at once: into whatever is ahead
                self.wait_for("PRESS SPACE", page=page)
                page.type(" ")
                return self.wait_for("Please enter your name:", page=page)
            page.type(" ")
            self.to_the_tables("EARLY", page=page)
            page.type(" ")
        self.fail(f"no game of {attempts} reached a score of {score}")

    # ---- a gamepad ----

    def plug_in_pad(self):
        """The page's stand-in for navigator.getGamepads: one pad of the standard mapping."""
        self.page.evaluate("""(() => {
          window.pad = {index: 0, connected: true, mapping: "standard", axes: [0, 0, 0, 0],
                        buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
          window.zigzoGamepads.source = () => [window.pad];
          window.push = (button, down) => { pad.buttons[button].pressed = down; };
          window.dispatchEvent(new Event("gamepadconnected"));
        })(), 0""")
        self.addCleanup(lambda: self.page.evaluate("window.zigzoGamepads.source = () => [], 0"))

    def pad_press(self, button, gives_key=True):
        """A press of a button of the standard mapping, and its release a frame or two later; with
        `gives_key`, once the game has taken the key it gives."""
        frames = "new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(0))))"
        before = self.page.evaluate("Module.zigzo.stats.keys")
        self.page.evaluate(f"(push({button}, true), {frames})")
        if gives_key:
            self.wait_until(f"Module.zigzo.stats.keys > {before}")
        self.page.evaluate(f"(push({button}, false), {frames})")

    def stored(self, page=None):
        return (page or self.page).evaluate(STORED)

    def stored_scores(self, page=None):
        return (self.stored(page).get(SCORE_KEY) or {}).get("text") or ""

    def wait_stored(self, name, page=None):
        deadline = time.monotonic() + 5.0
        while name not in self.stored_scores(page):
            if time.monotonic() > deadline:
                self.fail(f"{name} never reached the stored file: {self.stored(page)}")
            time.sleep(0.05)

    def keeps_stored(self, name, page=None, seconds=2.0):
        """Fails unless the stored file holds `name` and still does `seconds` later."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertIn(name, self.stored_scores(page), "the stored file")
            time.sleep(0.1)

    def second_tab(self):
        """Another tab of the site, at the title: it read the stored file when it started. In a
        window of its own, so that both are shown and both play (a hidden tab's game waits)."""
        tab = self.browser.new_page(window=True)
        self.addCleanup(lambda: tab.close() if tab.target in self.open_targets() else None)
        self.open_page(page=tab)
        return tab

    def open_targets(self):
        return [t["targetId"] for t in self.browser.send("Target.getTargets")["targetInfos"]]

    def save_entry(self, name, page=None):
        """Plays a Classic game in the tab to the name prompt and saves `name`; the tables it shows."""
        self.play_to_name_prompt(page=page)
        (page or self.page).type(name)
        (page or self.page).press("Enter")
        return "\n".join(self.wait_for("High Scores - Classic", page=page))

    def click(self, selector, page=None):
        """A real click (a user's gesture) in the middle of the element."""
        page = page or self.page
        # Scrolled to first where it lies under the screen, a scroll away, as a player would.
        box = page.evaluate(f"(e => (e.scrollIntoView({{block: 'nearest'}}), (r => [r.x + r.width / 2, r.y + r.height / 2])("
                            f"e.getBoundingClientRect())))(document.querySelector({selector!r}))")
        for kind in ("mousePressed", "mouseReleased"):
            page.send("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                   "clickCount": 1})

    # ---- the tables out and in ----

    def press_button(self, selector, page):
        """The button pressed as by the player's click (a user's gesture, which a file chooser asks
        for), wherever it lies: on a short window the lines under the screen are a scroll away, and
        the screen makes room for a new line a moment after it comes."""
        self.assertEqual(page.evaluate(f"document.querySelector({selector!r}).tagName"), "BUTTON")
        page.send("Runtime.evaluate", {"expression": f"document.querySelector({selector!r}).click()",
                                       "userGesture": True})

    def export_download(self, page=None):
        """Clicks Export the tables: the name and bytes of the file the page downloads."""
        page = page or self.page
        folder = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-web-download-"))
        self.addCleanup(shutil.rmtree, folder, True)
        self.browser.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(folder)})
        self.press_button("#export", page)
        deadline = time.monotonic() + 20.0
        while time.monotonic() < deadline:
            done = [p for p in folder.iterdir() if not p.name.endswith(".crdownload")]
            if done and page.evaluate("document.getElementById('tables-note').textContent") != "":
                return done[0].name, done[0].read_bytes()
            time.sleep(0.05)
        self.fail("Export downloaded nothing; the line beside it: " +
                  repr(page.evaluate("document.getElementById('tables-note').textContent")) +
                  "; in the folder: " + repr(sorted(p.name for p in folder.iterdir())))

    def import_through_the_button(self, path, page=None):
        """Clicks Import tables and picks the file in the chooser it opens; the note it leaves."""
        page = page or self.page
        page.evaluate("document.getElementById('tables-note').textContent = ''")
        page.send("Page.setInterceptFileChooserDialog", {"enabled": True})
        self.press_button("#import", page)
        chooser = self.browser.event("Page.fileChooserOpened", page.session)
        page.send("DOM.setFileInputFiles", {"files": [str(path)], "backendNodeId": chooser["backendNodeId"]})
        self.wait_until("document.getElementById('tables-note').textContent !== ''", page=page)
        return page.evaluate("document.getElementById('tables-note').textContent")


# The page's programs, of which it loads one: the default, which the browser suspends itself while
# the game waits, and the Asyncify fallback for a browser without that.
PROGRAMS = {"promise integration": ["zigzo.js", "zigzo.wasm"], "asyncify": ["zigzo-asyncify.js", "zigzo-asyncify.wasm"]}


def programs_fetched(page):
    """The programs' files the page has fetched since it was opened, once for every fetch."""
    return sorted(page.evaluate("""performance.getEntriesByType("resource")
        .map(e => new URL(e.name).pathname.split("/").pop()).filter(name => /^zigzo[-.]/.test(name))"""))


class WebPage(PageTest):
    # ---- the tests ----

    def test_the_program_the_browser_suspends_itself_is_fetched_alone(self):
        self.assertEqual(programs_fetched(self.page), PROGRAMS["promise integration"],
                         "each once (the preloads are what the program uses), the fallback never")
        self.assertEqual(self.page.evaluate("typeof Module.zigzo.suspending"), "function", "the default runs")

    def test_a_first_visit_fetches_each_file_of_the_build_once_its_icon_too(self):
        # The page's own server, its log kept: what the browser asked of it, the page's icon (its
        # <link>), the manifest's look at its icons and the service worker's cache of the build all
        # taken together.
        served = Served(PAGE_FOLDER, quiet=False, capture=True)
        url = f"http://127.0.0.1:{served.port}/"
        self.addCleanup(lambda: self.page.send("Storage.clearDataForOrigin",
                                               {"origin": url.rstrip("/"), "storageTypes": "all"}))
        try:
            self.page.navigate(url)
            self.wait_until("window.Module && Module.zigzo && Module.zigzo.running")
            self.wait_for("Press either C or L")
            self.wait_until("navigator.serviceWorker.controller")  # the build's files in its cache
            icon = self.page.evaluate("new URL(document.querySelector('link[rel=icon]').href).pathname")
            manifest_icons = self.page.evaluate("""fetch(document.querySelector('link[rel=manifest]').href)
                .then(r => r.json()).then(m => m.icons.map(i => new URL(i.src, location.href).pathname))""")
            time.sleep(0.5)  # anything the browser asks for a moment later
        finally:
            log = served.stop()
        fetched = {}
        for path in re.findall(r'"GET (\S+) HTTP', log):
            path = path.split("?")[0]
            fetched[path] = fetched.get(path, 0) + 1
        self.assertIn(icon, manifest_icons, "the page's icon is the manifest's")
        self.assertEqual(fetched.get(icon), 1, f"the page's icon fetched once: {fetched}")
        build_files = {path: count for path, count in fetched.items() if path.startswith("/v/")}
        self.assertIn(icon, build_files, "the icon is a file of the build's")
        self.assertEqual(set(build_files.values()), {1}, f"each file of the build once: {build_files}")

    def test_the_title_frame_pixel_for_pixel(self):
        cells = self.reader.cells(self.page)
        rows = self.reader.rows(self.page, cells)
        for row, text in TITLE_ROWS.items():
            self.assertEqual(rows[row - 1].rstrip(), text, f"row {row}")
        self.assertEqual(rows[0], "\u2591" * 40, "the banner's shade row")
        unreadable = [(i // 40 + 1, i % 40 + 1) for i, (code, fore, back) in enumerate(cells)
                      if code is None or fore is None or back != 0]
        self.assertEqual(unreadable, [], "cells that are not a glyph of the font in palette colours")
        self.assertEqual(cells[2 * 40 + 12][1], 9, "the title word in light blue")
        self.assertGreater(self.page.evaluate("Module.zigzo.stats.firstFrameMs"), 0)

    def test_a_classic_game_its_name_and_the_tables_after_a_reload(self):
        self.play_to_name_prompt()
        # The prompt is printed over the field, so its cursor may stand on the trail, whose glyph's
        # bottom rows are lit already: the underline shows nothing there. The name is typed a
        # letter at a time until the cursor stands where it can be seen blinking.
        # Past the name up to the field's wall (the trail may run along the prompt's row), the
        # letters beyond it taken back after.
        name, typed = "Web Player", 0
        probe = name + "zz"
        while self.looks_at_rest() != 2:
            self.assertLess(typed, len(probe), "the prompt's cursor, shown and hidden")
            self.page.type(probe[typed])
            typed += 1
            self.wait_for("Please enter your name: " + probe[:typed])
        for _ in range(typed - len(name)):
            self.page.press("Backspace")
        typed = min(typed, len(name))
        self.wait_for("Please enter your name: " + name[:typed])
        self.page.type(name[typed:])
        self.page.press("Backspace")  # the line editor's keys arrive as the keys they are
        self.page.type("r")
        self.page.press("Enter")
        rows = self.wait_for("High Scores - Classic")
        year = time.strftime("%Y")
        self.assertIn(f" 1  Web Player ({year})", "\n".join(rows))
        self.assertIn(f"Web Player ({year})", self.stored_scores(), "stored before the tables showed")

        self.open_page(reload=True)
        self.page.type("C")
        self.wait_for("THE ZIGZO GAME")
        self.page.type("Z")  # left until it hits a blob or the wall
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        rows = self.to_the_tables("AGAIN")
        self.assertIn(f"Web Player ({year})", "\n".join(rows), "the entry outlived the reload")

    def test_a_failed_save_leaves_the_old_tables(self):
        old = self.page.evaluate("Array.from(Module.zigzo.files.readFile('/scores/ZIGZO4.HST'))")
        # a file made read-only keeps its scores
        self.assertEqual(self.page.evaluate("Module.zigzo.files.chmod('/scores/ZIGZO4.HST', 0o444)"), 0)
        self.play_to_name_prompt()
        self.page.type("LOST")
        self.page.press("Enter")
        shown = "\n".join(self.wait_for("Press SPACE to play, Q to quit"))
        self.assertIn(" ERR  75  --- ERL  5000", shown)
        self.assertEqual(self.page.evaluate("Array.from(Module.zigzo.files.readFile('/scores/ZIGZO4.HST'))"), old)
        self.assertEqual(self.page.evaluate("Module.zigzo.files.readdir('/scores').sort()"), [".", "..", "ZIGZO4.HST"])

    def test_without_the_browsers_storage_the_scores_live_in_memory(self):
        hidden = self.page.send("Page.addScriptToEvaluateOnNewDocument",
                                {"source": "Object.defineProperty(window, 'indexedDB', {value: undefined});"})
        try:
            self.open_page()
        finally:
            self.page.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": hidden["identifier"]})
        self.assertIn("the scores last until the page is closed",
                      self.page.evaluate("document.getElementById('note').textContent"))
        self.play_to_name_prompt()
        self.page.type("MEMORY")
        self.page.press("Enter")
        rows = self.wait_for("High Scores - Classic", "*** ERROR ***")
        self.assertIn(f" 1  MEMORY ({time.strftime('%Y')})", "\n".join(rows), "the save works in memory")

    def test_a_levels_game_and_the_break(self):
        self.page.type("L")
        rows = self.wait_for("THE ZIGZO GAME")
        self.assertIn("LEVEL =  1", rows[2])
        self.page.type("Z")
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        self.to_the_tables("LEVELS")
        self.page.type(" ")
        self.wait_for("Press either C or L")
        self.page.key("Cancel", "Pause", virtual=3, modifiers=2)  # Ctrl+Break
        self.page.type("x")  # the break ends the program at the next key taken
        self.wait_until("!document.getElementById('ended').hidden")
        self.assertEqual(self.page.evaluate("document.getElementById('ended-text').textContent"), "Zigzo has ended.")

    def test_a_trail_of_60_moves_on_to_level_2(self):
        for _ in range(6):
            self.wait_for("Press either C or L")
            self.page.type("L")
            self.wait_for("THE ZIGZO GAME")
            if self.steer(60, timeout=60.0):
                break
            self.page.type(" ")  # a crash before 60: through the tables to the menu, and again
            self.to_the_tables("EARLY")
            self.page.type(" ")
        else:
            self.fail("no Levels game of 6 made a trail of 60")
        rows = self.wait_for("Press SPACE")
        self.assertEqual(rows[9].rstrip(), "CONGRATULATIONS!")
        self.assertEqual(rows[11].rstrip(), "YOU ARE NOW ON LEVEL  2")
        self.page.type(" ")
        rows = self.wait_for("LEVEL =  2")
        self.assertIn(self.score(rows), (None, 0), "a level starts from nothing")
        self.page.type("Z")  # left until it hits a blob, a piece or the wall
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        rows = self.to_the_tables("LEVEL TWO")  # 60 and more beats every Levels entry made here
        self.assertIn("LEVEL TWO", "\n".join(rows))
        self.page.type(" ")
        self.wait_for("Press either C or L")

    def test_the_error_screen_of_a_missing_score_file(self):
        self.assertEqual(self.page.evaluate("Module.zigzo.files.unlink('/scores/ZIGZO4.HST')"), 0)
        shown = self.error_screen_after_a_crash()
        self.assertIn(" *** ERROR ***", shown)
        self.assertIn(" ERR  53  --- ERL  5100", shown)
        self.assertIn(" Be sure to copy all files from the ZIP", shown)
        self.page.type("q")  # lower case does nothing
        self.page.type(" ")
        self.wait_for("Press either C or L")

    def test_q_shows_the_closing_screen_then_the_page_offers_a_new_start(self):
        self.page.type("Q")
        self.wait_for("Thanks for playing Zigzo.")
        self.page.type("bye")
        self.page.press("Enter")
        self.wait_until("!document.getElementById('ended').hidden")
        self.assertEqual(self.page.evaluate("document.getElementById('ended-text').textContent"), "Zigzo has ended.")
        self.assertEqual(set(self.rows()), {" " * 40}, "the canvas is given back blank")
        self.page.evaluate("document.getElementById('restart').click()")
        # The button reloads the page: its game, once the new document runs it.
        self.wait_until("document.readyState === 'complete' && window.Module && Module.zigzo && Module.zigzo.running")
        self.wait_for("Press either C or L")

    def test_a_fault_of_the_program_ends_it_with_a_line_on_the_page(self):
        self.page.evaluate("Module.zigzo.put = () => { throw new Error('the canvas is gone'); }, 0")
        self.page.type("C")  # the next frame fails
        self.wait_until("!document.getElementById('ended').hidden")
        self.assertIn("Zigzo has stopped:", self.page.evaluate("document.getElementById('ended-text').textContent"))
        self.assertIn("the canvas is gone", self.page.evaluate("document.getElementById('ended-text').textContent"))
        self.assertFalse(self.page.evaluate("Module.zigzo.running"), "keys go back to the page")

    def test_the_page_keeps_its_own_keys(self):
        taken = """new Promise(resolve => {
          const event = new KeyboardEvent("keydown", {key: KEY, code: CODE, ctrlKey: CTRL, bubbles: true, cancelable: true});
          document.getElementById("screen").dispatchEvent(event);
          resolve(event.defaultPrevented);
        })"""
        for key, code, ctrl, expected in [("Z", "KeyZ", False, True), ("Enter", "Enter", False, True),
                                          ("ArrowUp", "ArrowUp", False, True), ("Tab", "Tab", False, False),
                                          ("F5", "F5", False, False), ("r", "KeyR", True, False),
                                          ("F12", "F12", False, False), ("\u20ac", "KeyE", False, False)]:
            expression = taken.replace("KEY", repr(key)).replace("CODE", repr(code)).replace("CTRL", str(ctrl).lower())
            self.assertEqual(self.page.evaluate(expression), expected, f"{key} with Ctrl {ctrl}")

    def accessible(self):
        """The page's accessibility tree: (the texts of the list items, in order; the texts of the
        polite live regions)."""
        self.page.send("Accessibility.enable")
        nodes = {node["nodeId"]: node for node in self.page.send("Accessibility.getFullAXTree")["nodes"]}

        def text_of(node):
            if node.get("role", {}).get("value") in ("StaticText", "text"):
                return node.get("name", {}).get("value", "")
            return "".join(text_of(nodes[child]) for child in node.get("childIds", []) if child in nodes)

        items = [text_of(node) for node in nodes.values() if node.get("role", {}).get("value") == "listitem"]
        live = [text_of(node) for node in nodes.values()
                if any(p["name"] == "live" and p["value"].get("value") == "polite" for p in node.get("properties", []))
                and not any(p["name"] == "live" for p in nodes.get(node.get("parentId"), {}).get("properties", []))]
        return items, live

    def test_the_screen_as_text_for_a_screen_reader(self):
        deadline = time.monotonic() + 5
        while True:
            items, live = self.accessible()
            rows = self.rows()
            if [" ".join(item.split()) for item in items] == [" ".join(row.split()) for row in rows] and any("Press either C or L" in text for text in live):
                break
            if time.monotonic() > deadline:
                self.fail(f"the tree's rows {items!r} and live regions {live!r}, the screen:\n" + "\n".join(rows))
            time.sleep(0.1)
        self.assertEqual(len(items), 25, "the 25 rows to walk")
        self.assertEqual(len(live), 1, "one polite live region")
        # In play: the trail moves every step, the live region speaks at most once in 2 s.
        self.page.evaluate("""(() => { window.said = [];
          new MutationObserver(() => said.push([performance.now(), document.getElementById("announce").textContent]))
            .observe(document.getElementById("announce"), {childList: true, characterData: true, subtree: true}); })()""")
        self.page.type("C")
        self.wait_for(TRAIL)
        time.sleep(4.5)
        said = self.page.evaluate("said")
        self.assertGreaterEqual(len(said), 1, "the game's start is said")
        self.assertLessEqual(len(said), 3, said)
        times = [at for at, _ in said]
        self.assertTrue(all(later - earlier >= 1990 for earlier, later in zip(times, times[1:])), said)

    def test_a_lower_case_key_the_game_ignores_brings_up_the_caps_lock_note(self):
        caps = "document.getElementById('caps')"
        for key in ("c", "l", "q", "a"):
            with self.subTest(key=key):
                self.page.evaluate(f"{caps}.hidden = true")
                self.page.type(key)
                self.wait_until(f"!{caps}.hidden", timeout=2.0)
                self.assertIn("upper case (C, L and Q at the menu", self.page.evaluate(f"{caps}.textContent"))
                self.assertIn("Press either C or L", "\n".join(self.rows()), "the title, the key ignored")
        self.page.evaluate(f"{caps}.hidden = true")
        self.page.type("C")
        self.wait_for("THE ZIGZO GAME")
        self.assertTrue(self.page.evaluate(f"{caps}.hidden"), "an upper-case key the game takes")

    def test_the_first_score_saved_asks_the_browser_to_keep_the_sites_data(self):
        # The browser's answer stood in for: a refusal, as a site seldom visited gets.
        spy = """window.persistAsked = 0;
          navigator.storage.persisted = () => Promise.resolve(false);
          navigator.storage.persist = () => (window.persistAsked++, Promise.resolve(false));"""
        added = self.page.send("Page.addScriptToEvaluateOnNewDocument", {"source": spy})["identifier"]
        self.addCleanup(lambda: self.page.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": added}))
        self.open_page()
        self.assertEqual(self.page.evaluate("persistAsked"), 0, "nothing asked before a score")
        self.save_entry("KEEP")
        self.wait_until("persistAsked === 1")
        self.assertIn("may clear the stored scores", self.page.evaluate(
            "(e => e.hidden ? '' : e.textContent)(document.getElementById('kept'))"))
        self.page.type(" ")
        self.save_entry("AGAIN")
        time.sleep(0.3)
        self.assertEqual(self.page.evaluate("persistAsked"), 1, "asked once a visit")

    def test_the_focus_shown_and_the_first_tab_on_a_control_in_view(self):
        self.assertTrue(self.page.evaluate("document.activeElement === document.getElementById('screen')"))
        self.page.press("Tab")
        focused = self.page.evaluate("(e => [e.id, e.checkVisibility({opacityProperty: true, visibilityProperty: true})])"
                                     "(document.activeElement)")
        self.assertNotEqual(focused[0], "typing", "not the invisible name field")
        self.assertTrue(focused[1], f"{focused[0]} in view")
        self.page.key("Tab", "Tab", "", 9, modifiers=8)  # Shift+Tab, back to the screen
        self.assertTrue(self.page.evaluate("document.activeElement === document.getElementById('screen')"))
        outline = self.page.evaluate("(s => [s.outlineStyle, parseFloat(s.outlineWidth)])"
                                     "(getComputedStyle(document.getElementById('screen')))")
        self.assertNotEqual(outline[0], "none", "a focus outline on the screen")
        self.assertGreaterEqual(outline[1], 1)

    def test_the_help_line_the_caps_lock_note_and_full_screen(self):
        help_text = self.page.evaluate("document.getElementById('help').textContent")
        self.assertIn("Z X ' /", help_text)
        self.assertIn("upper case", help_text)
        caps = "document.getElementById('caps')"
        self.assertTrue(self.page.evaluate(f"{caps}.hidden"))
        self.page.type("C")
        self.wait_for("THE ZIGZO GAME")
        self.assertTrue(self.page.evaluate(f"{caps}.hidden"), "C is no steering key")
        self.page.key("X", "KeyX", "X", 88, modifiers=8)  # Shift+X, Caps Lock off
        self.assertFalse(self.page.evaluate(f"{caps}.hidden"))
        self.assertEqual(self.page.evaluate(f"{caps}.textContent"),
                         "Caps Lock is off: the zigzo steers with upper-case Z X ' /")
        self.assertIn("THE ZIGZO GAME", self.rows()[0], "the game is not told")
        self.assertIn("X button plays Classic", help_text, "the gamepad's buttons named")
        self.assertEqual(self.page.evaluate("document.querySelector('meta[name=description]').content.length > 50"), True)
        self.page.evaluate("document.getElementById('fullscreen').click()")
        self.wait_until("document.fullscreenElement === document.documentElement")
        self.assertEqual(self.page.evaluate("getComputedStyle(document.getElementById('help')).display"), "none",
                         "no help line in full screen")
        self.page.evaluate("document.exitFullscreen()")
        self.wait_until("!document.fullscreenElement")

    def test_a_gamepad_alone_from_the_title_to_a_name_chosen_letter_by_letter(self):
        help_text = self.page.evaluate("document.getElementById('help').textContent")
        self.assertIn("so do A and Start at the title", help_text)
        shown = "document.querySelector('#help .pad').checkVisibility()"
        self.assertFalse(self.page.evaluate(shown), "how a name is chosen with a pad, said only with one there")
        self.plug_in_pad()
        self.wait_until(shown)
        self.assertIn("A name is chosen a letter at a time: up and down change it",
                      self.page.evaluate("document.querySelector('#help .pad').textContent"))
        dpad = {"'": 12, "/": 13, "Z": 14, "X": 15}
        START, A, UP, RIGHT = 9, 0, 12, 15
        for attempt in range(4):
            self.pad_press(START if attempt % 2 == 0 else A)  # at the title: Classic
            rows = self.wait_for(TRAIL)
            self.assertIn("THE ZIGZO GAME", rows[0])
            if self.steer(21, press=lambda key: self.pad_press(dpad[key])):
                break
            self.wait_for("PRESS SPACE")
            self.pad_press(START)  # Space
            rows = self.wait_for("Please enter your name:", "High Scores - Classic")
            self.assertNotIn("Please enter your name:", "\n".join(rows), "a game that crashed below 21")
            self.pad_press(A)
            self.wait_for("Press either C or L")
        else:
            self.fail("no game reached a score of 21")
        self.wait_for("PRESS SPACE", timeout=10.0)  # straight on into whatever is ahead
        self.pad_press(START)  # Start is Space where the game asks for it
        # The prompt stands over the field: after the name come the field's blobs and trail, never
        # a letter or a digit.
        prompt = re.compile(r"Please enter your name: ([A-Z0-9 ]*)")
        self.wait_for("Please enter your name:")

        def name_shown():
            return next(prompt.search(row).group(1) for row in self.rows() if prompt.search(row)).rstrip()

        self.pad_press(START)  # with nothing typed: the first letter, to choose
        deadline = time.monotonic() + 5
        while name_shown() != "A":
            self.assertLess(time.monotonic(), deadline, "Start on an empty name shows an A")
            time.sleep(0.05)
        # Up to B, taken, then up from A to O.
        for button, shown in [(UP, "B"), (RIGHT, "B")] + [(UP, "B" + chr(ord("A") + n)) for n in range(15)]:
            self.pad_press(button, gives_key=button != RIGHT)
            deadline = time.monotonic() + 5
            while name_shown() != shown:
                self.assertLess(time.monotonic(), deadline, f"{shown} chosen; the prompt shows {name_shown()!r}")
                time.sleep(0.03)
        self.pad_press(START)  # entered
        tables = "\n".join(self.wait_for("High Scores - Classic"))
        self.assertIn(" BO (", tables.split("High Scores - Classic")[1], "in the Classic table: the game A or Start chose")
        self.wait_stored("BO (")
        self.pad_press(A)
        self.wait_for("Press either C or L")

    # ---- two tabs, one stored file ----

    def test_a_tab_at_the_title_keeps_another_tabs_entry_when_it_closes(self):
        idle = self.second_tab()
        self.save_entry("TAB B")
        self.wait_stored("TAB B")
        idle.close()
        self.keeps_stored("TAB B")

    def test_a_tab_hidden_and_shown_keeps_another_tabs_entry(self):
        idle = self.second_tab()
        self.save_entry("TAB B")
        self.wait_stored("TAB B")
        for state in ("hidden", "visible", "hidden"):
            idle.evaluate(f"""Object.defineProperty(document, "visibilityState", {{value: "{state}", configurable: true}});
                              document.dispatchEvent(new Event("visibilitychange")); window.dispatchEvent(new Event("pagehide")), 0""")
            self.keeps_stored("TAB B", seconds=0.7)

    def test_a_tab_that_saves_after_another_keeps_both_entries(self):
        later = self.second_tab()
        self.save_entry("TAB B")
        shown = self.save_entry("TAB A", page=later)
        self.assertIn("TAB B", shown, "the later tab's tables hold the other's entry")
        self.assertIn("TAB A", shown)
        self.keeps_stored("TAB A")
        self.keeps_stored("TAB B", seconds=0.1)

    def test_two_tabs_at_the_name_prompt_both_keep_their_entries(self):
        other = self.second_tab()
        self.play_to_name_prompt(page=other)
        self.play_to_name_prompt()
        other.type("TAB A")
        self.page.type("TAB B")
        other.press("Enter")
        self.page.press("Enter")
        shown = ["\n".join(self.wait_for("High Scores - Classic", page=tab)) for tab in (other, self.page)]
        self.assertTrue(any("TAB A" in s and "TAB B" in s for s in shown), "the later save shows both")
        self.keeps_stored("TAB A")
        self.keeps_stored("TAB B", seconds=0.1)

    def test_without_web_locks_two_tabs_saving_at_once_both_keep_their_entries(self):
        # As over plain http from another machine: no Web Locks. Each tab's first write waits until
        # both have read the stored copy, so that the later finds it changed under it.
        hide = "Object.defineProperty(Navigator.prototype, 'locks', {get: () => undefined});"
        added = self.page.send("Page.addScriptToEvaluateOnNewDocument", {"source": hide})["identifier"]
        self.addCleanup(lambda: self.page.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": added}))
        self.open_page()
        other = self.browser.new_page(window=True)
        self.addCleanup(lambda: other.close() if other.target in self.open_targets() else None)
        other.send("Page.addScriptToEvaluateOnNewDocument", {"source": hide})
        self.open_page(page=other)
        held = """(() => { const storage = Module.zigzo.storage, store = storage.store; let first = true;
          storage.store = bytes => {
            if (!first) return store(bytes);
            first = false;
            const copy = bytes.slice();
            return new Promise(wait => setTimeout(wait, 700)).then(() => store(copy));
          };
          return typeof navigator.locks; })()"""
        for tab in (other, self.page):
            self.assertEqual(tab.evaluate(held), "undefined", "no Web Locks")
        self.play_to_name_prompt(page=other)
        self.play_to_name_prompt()
        other.type("TAB A")
        self.page.type("TAB B")
        other.press("Enter")
        self.page.press("Enter")
        shown = ["\n".join(self.wait_for("High Scores - Classic", "*** ERROR ***", page=tab)) for tab in (other, self.page)]
        self.assertFalse([s for s in shown if "*** ERROR ***" in s], "no error screen")
        self.assertTrue(any("TAB A" in s and "TAB B" in s for s in shown), "the later save shows both")
        self.keeps_stored("TAB A")
        self.keeps_stored("TAB B", seconds=0.1)

    # ---- the browser's storage refusing or damaged ----

    def first_visit_with(self, prepare):
        """A first visit after `prepare()` ran with the site's storage empty."""
        self.page.navigate("about:blank")
        self.page.send("Storage.clearDataForOrigin", {"origin": self.origin, "storageTypes": "all"})
        prepare()
        self.open_page()

    def test_a_full_quota_gives_the_error_screen_of_a_full_disk(self):
        self.addCleanup(lambda: self.page.send("Storage.overrideQuotaForOrigin", {"origin": self.origin}))
        self.first_visit_with(lambda: self.page.send("Storage.overrideQuotaForOrigin",
                                                     {"origin": self.origin, "quotaSize": 1}))
        self.assertIn("would not store the scores", self.page.evaluate("document.getElementById('note').textContent"))
        self.play_to_name_prompt()
        self.page.type("FULL")
        self.page.press("Enter")
        shown = "\n".join(self.wait_for("Press SPACE to play, Q to quit", timeout=15.0))
        self.assertIn(" ERR  61  --- ERL  5050", shown)
        self.page.type(" ")
        self.wait_for("Press either C or L")

    def test_a_write_the_storage_never_finishes_gives_the_same_error_screen(self):
        old = self.stored_scores()
        # From now on every write keeps its transaction busy for ever, as a storage that hangs would.
        self.page.evaluate("""(() => {
          const put = IDBObjectStore.prototype.put;
          IDBObjectStore.prototype.put = function (...args) {
            const store = this;
            (function busy() { store.count().onsuccess = busy; })();
            return put.apply(this, args);
          };
        })(), 0""")
        self.play_to_name_prompt()
        self.page.type("HUNG")
        started = time.monotonic()
        self.page.press("Enter")
        shown = "\n".join(self.wait_for("Press SPACE to play, Q to quit", timeout=20.0))
        self.assertIn(" ERR  61  --- ERL  5050", shown)
        self.assertLess(time.monotonic() - started, 10.0, "given up within a few seconds")
        self.assertEqual(self.stored_scores(), old, "the stored file as it was")
        self.page.type(" ")
        self.wait_for("Press either C or L")

    def test_a_tab_that_keeps_the_lock_for_ever_only_delays_a_save(self):
        holder = self.second_tab()
        holder.evaluate("navigator.locks.request('zigzo-scores', () => new Promise(() => {})), 0")
        self.play_to_name_prompt()
        self.page.type("PATIENT")
        started = time.monotonic()
        self.page.press("Enter")
        self.wait_for("High Scores - Classic", timeout=30.0)
        self.assertLess(time.monotonic() - started, 15.0)
        self.keeps_stored("PATIENT", seconds=0.1)

    def test_a_damaged_stored_record_is_kept_aside_and_the_scores_go_on(self):
        shipped = (PAGE_FOLDER.parents[2] / "data" / "ZIGZO4.HST").read_bytes().decode("latin-1")
        for record in ("{timestamp: new Date(), mode: 0, contents: null}", "{timestamp: new Date(), mode: 0}"):
            with self.subTest(record=record):
                def damage():
                    self.page.navigate(URL + "FONT-NOTICE.txt")  # a page of the site without the game
                    self.wait_until("document.readyState === 'complete'")
                    self.page.evaluate(PUT_RECORD.replace("RECORD", record))
                self.first_visit_with(damage)
                note = self.page.evaluate("document.getElementById('note').textContent")
                self.assertIn("damaged", note)
                self.assertNotIn("does not keep", note)
                stored = self.stored()
                self.assertEqual(stored[SCORE_KEY]["text"], shipped, "the shipped tables in its place")
                aside = [key for key in stored if key != SCORE_KEY]
                self.assertEqual(len(aside), 1, stored)
                self.assertEqual(stored[aside[0]], {"mode": 0, "text": None}, "the damaged record kept aside")
                self.assertIn(f"AFTER ({time.strftime('%Y')})", self.save_entry("AFTER"))
                self.keeps_stored("AFTER", seconds=0.1)
                self.open_page(reload=True)
                self.assertEqual(self.stored()[aside[0]], {"mode": 0, "text": None})
                self.keeps_stored("AFTER", seconds=0.1)

    def test_a_storage_cleared_while_the_page_is_open_is_made_again_by_the_next_save(self):
        # The browser's "clear site data", and a script of the site deleting the database: both
        # while the tab is at the title, after its start stored the shipped tables.
        clears = {
            "the site's data cleared": lambda: self.page.send(
                "Storage.clearDataForOrigin", {"origin": self.origin, "storageTypes": "all"}),
            "the database deleted": lambda: self.assertEqual(self.page.evaluate(DELETE_DATABASE), "deleted"),
        }
        for how, clear in clears.items():
            with self.subTest(how=how):
                self.first_visit_with(lambda: None)
                self.assertIn("2003", self.stored_scores(), "the shipped tables stored at the start")
                self.assertEqual(self.page.evaluate("document.getElementById('note').textContent"), "")
                clear()
                self.assertEqual(self.stored(), {}, "nothing stored")
                shown = self.save_entry("AFRESH")
                self.assertIn(f"AFRESH ({time.strftime('%Y')})", shown, "saved: no error screen")
                self.assertIn("2003", shown, "the tables the tab held are kept")
                self.keeps_stored("AFRESH", seconds=0.1)
                self.assertIn("cleared", self.page.evaluate("document.getElementById('note').textContent"))
                self.open_page(reload=True)
                self.keeps_stored("AFRESH", seconds=0.1)
                self.page.type("C")
                self.wait_for("THE ZIGZO GAME")
                self.page.type("Z")
                self.wait_for("PRESS SPACE")
                self.page.type(" ")
                self.assertIn("AFRESH", "\n".join(self.to_the_tables("AGAIN")), "the entry outlived the reload")

    def test_a_stored_file_cut_short_ends_the_game_on_the_error_screen(self):
        def cut():
            self.page.navigate(URL + "FONT-NOTICE.txt")
            self.wait_until("document.readyState === 'complete'")
            self.page.evaluate(PUT_RECORD.replace(
                "RECORD", "{timestamp: new Date(), mode: 0o100644, contents: new TextEncoder().encode(' 2003 \\r\\nANN')}"))
        self.first_visit_with(cut)
        self.assertEqual(self.page.evaluate("document.getElementById('note').textContent"), "")
        shown = self.error_screen_after_a_crash()
        self.assertIn(" ERR  62  --- ERL  5130", shown)

    def error_screen_after_a_crash(self):
        """A Classic game steered into the wall at once, then SPACE: the error screen the score
        file's load gives, as one text."""
        self.page.type("C")
        self.wait_for("THE ZIGZO GAME")
        self.page.type("Z")
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        return "\n".join(self.wait_for("Press SPACE to play, Q to quit"))

    def ended_line(self, page, timeout=15.0):
        self.wait_until("!document.getElementById('ended').hidden", timeout=timeout, page=page)
        return page.evaluate("document.getElementById('ended-text').textContent")

    def test_a_game_shared_as_a_link_plays_back_from_it_and_a_damaged_link_says_so(self):
        self.assertTrue(self.page.evaluate("document.getElementById('share').hidden"), "no Share before a game")
        self.page.type("C")
        self.wait_for(TRAIL)
        self.page.type("Z" + "a" * 45)  # left, and straight on into whatever is ahead
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        self.to_the_tables("SHARED")
        self.wait_until("!document.getElementById('share').hidden")  # from the end of the crash sequence on
        final = self.reader.cells(self.page)  # the tables: the last screen of the game
        self.page.type(" ")
        # Back at the title the link holds the game's tables too.
        self.wait_for("Press either C or L")
        scores = self.stored_scores()
        self.browser.send("Browser.grantPermissions", {"origin": self.origin,
                                                       "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        self.assertEqual(self.page.evaluate("document.querySelector('#share button').textContent"), "Share")
        self.page.evaluate("window.shareClicks = 0; document.getElementById('share-button')"
                           ".addEventListener('click', () => window.shareClicks++)")
        self.click("#share-button")
        try:
            self.wait_until("document.getElementById('share-note').textContent !== ''")
        except AssertionError:
            seen = self.page.evaluate("[window.shareClicks, (Module.zigzo.recording || '').length,"
                                      " document.hasFocus(), document.getElementById('share').hidden]")
            self.fail(f"no note after Share: clicks, recording's length, focus, hidden: {seen}")
        if self.page.evaluate("document.getElementById('share-link').hidden"):
            link = self.page.evaluate("navigator.clipboard.readText()")
        else:  # the browser kept the clipboard to itself: the link to copy by hand
            link = self.page.evaluate("document.getElementById('share-link').value")
        self.assertTrue(link.startswith(URL + "#replay=zigzo-replay%205%20"), link)
        self.assertRegex(link.split("%0A", 1)[1], r"^([A-Za-z0-9_-]+\.%0A)*[A-Za-z0-9_-]+\.$",
                         "the chunks as they stand: base64url, each ended by a full stop")
        self.assertLess(len(link), 4096)
        # A browser that never answers the clipboard: the link shows to copy by hand all the same.
        self.page.evaluate("navigator.clipboard.writeText = () => new Promise(() => {});"
                           "document.getElementById('share-note').textContent = ''")
        self.click("#share-button")
        self.wait_until("!document.getElementById('share-link').hidden", timeout=5.0)
        self.assertEqual(self.page.evaluate("document.getElementById('share-note').textContent"),
                         "Copy this link to share the game:")
        self.assertEqual(self.page.evaluate("document.getElementById('share-link').value"), link)

        tab = self.browser.new_page(window=True)
        self.addCleanup(lambda: tab.close() if tab.target in self.open_targets() else None)
        tab.navigate(link)
        self.wait_until("location.protocol.startsWith('http') && document.readyState === 'complete'", page=tab)
        line = self.ended_line(tab, timeout=60.0)
        self.assertRegex(line, r"^The replay has ended: Classic, final score \d+\.$")
        self.assertEqual(self.reader.cells(tab), final, "the replay's last screen, cell by cell")
        self.assertEqual(tab.evaluate("document.getElementById('restart').textContent"), "Play a game of your own")
        self.assertEqual(self.stored_scores(), scores, "the stored tables untouched by the replay")
        self.click("#restart", page=tab)
        self.wait_until("location.hash === '' && window.Module && Module.zigzo && Module.zigzo.running", page=tab)
        self.wait_for("Press either C or L", page=tab)

        # A link whose game claims another score, its checks made again: it plays to its end, and the
        # line under the screen says what it played against what it claims, as --check does.
        played = re.match(r"^The replay has ended: (Classic, final score (\d+))\.$", line)
        text = urllib.parse.unquote(link.split("#replay=", 1)[1]) + "\n"
        forged = with_other_claim(text, lambda claimed: claimed + 100)
        tab.navigate("about:blank")
        self.wait_until("location.href === 'about:blank'", page=tab)
        tab.navigate(URL + "#replay=" + urllib.parse.quote(forged.rstrip("\n"), safe="-_.!~*'()"))
        self.wait_until("location.protocol.startsWith('http') && document.readyState === 'complete'", page=tab)
        self.assertEqual(self.ended_line(tab, timeout=60.0),
                         f"The replay has ended: {played.group(1)}, but the recording's header says Classic, "
                         f"final score {int(played.group(2)) + 100}.")
        self.assertEqual(self.reader.cells(tab), final, "played to its end all the same")

        # Damaged: a body cut short, a character changed, escapes that do not decode, nothing at all:
        # each the line the terminal gives for the same link saved in a file.
        body = link.split("%0A", 1)[1]
        changed = link[:-5] + ("A" if link[-5] != "A" else "B") + link[-4:]
        for damaged, why in ((link[:-len(body) // 2], "the (recording is cut short|link is damaged)"),
                             (changed, "the recording is damaged"),
                             (URL + "#replay=%E0%A4%A", r"the link is damaged \(an escape that does not decode\)"),
                             (URL + "#replay=", "not a Zigzo recording")):
            with self.subTest(link=damaged[-30:]):
                # Each link on a page of its own: the last one's line must not be read for it.
                tab.navigate("about:blank")
                self.wait_until("location.href === 'about:blank'", page=tab)
                tab.navigate(damaged)
                self.wait_until("location.protocol.startsWith('http') && document.readyState === 'complete'", page=tab)
                line = self.ended_line(tab)
                self.assertRegex(line, "^This replay link cannot be played: " + why)
                self.assertEqual(line.count("\n"), 0)
                self.assertEqual(tab.evaluate("document.getElementById('restart').textContent"),
                                 "Play a game of your own")
        self.assertEqual(self.stored_scores(), scores)

    def test_the_tables_exported_by_one_browser_merge_into_another_s(self):
        self.play_to_name_prompt()
        self.page.type("EXPORTED")
        self.page.press("Enter")
        self.wait_for("High Scores - Classic")
        self.page.type(" ")
        self.wait_for("Press either C or L")
        stored = self.stored_scores()
        name, data = self.export_download()
        self.assertRegex(name, r"^zigzo-tables-\d{4}-\d{2}-\d{2}\.txt$")
        parts = tables_export_parts(data)
        self.assertEqual(parts[0], ("scores", stored.encode("latin-1")), "the stored file as it stands")
        self.assertEqual(len(parts), 2, "this visit's game, kept as a replays folder keeps it")
        self.assertRegex(parts[1][0], r"^classic-\d+-\d{4}-\d{2}-\d{2}-\d{6}-1\.zigzo$")
        self.assertTrue(parts[1][1].startswith(b"zigzo-replay 5 4.03 "))
        exported = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-web-export-"))
        self.addCleanup(shutil.rmtree, exported, True)
        (exported / name).write_bytes(data)
        (exported / "damaged.txt").write_bytes(data[:40] + (b"B" if data[40:41] == b"A" else b"A") + data[41:])

        # Another browser's tables: a first visit with an entry of its own.
        self.page.navigate("about:blank")
        self.page.send("Storage.clearDataForOrigin", {"origin": self.origin, "storageTypes": "all"})
        self.open_page()
        self.save_entry("HOME")
        self.page.type(" ")
        self.wait_for("Press either C or L")
        before = self.stored_scores()
        line = self.import_through_the_button(exported / "damaged.txt")
        self.assertTrue(line.startswith("This file cannot be imported: "), line)
        self.assertEqual(self.stored_scores(), before, "a damaged file changes nothing")
        line = self.import_through_the_button(exported / name)
        self.assertEqual(line, f"1 entry from {name} came into the tables; they show at the end of the next game "
                               "(its recording is not kept: the page keeps none).")
        merged = self.stored_scores()
        self.assertIn("EXPORTED", merged)
        self.assertIn("HOME", merged)
        self.assertEqual(self.import_through_the_button(exported / name),
                         f"No entry came into the tables from {name}: they hold every one already "
                         "(its recording is not kept: the page keeps none).")
        self.assertEqual(self.stored_scores(), merged)
        # The game shows them: a game that earns no place ends on the merged tables. (The keys go to
        # the game once the player clicks its screen.)
        self.click("#screen")
        self.page.type("C")
        self.wait_for("THE ZIGZO GAME")
        self.page.type("Z")
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        shown = "\n".join(self.to_the_tables("AGAIN"))
        self.assertIn("EXPORTED", shown)
        self.assertIn("HOME", shown)

    def test_share_shows_as_soon_as_the_game_has_ended_and_links_to_that_game(self):
        share_hidden = "document.getElementById('share').hidden"
        self.page.type("C")
        self.wait_for(TRAIL)
        self.page.type("Z" + "a" * 45)  # left, and straight on into whatever is ahead
        rows = self.wait_for("PRESS SPACE")
        score = self.score(rows)
        self.assertTrue(self.page.evaluate(share_hidden), "not while the crash sequence runs")
        self.page.type(" ")  # the game is over
        self.wait_for("Please enter your name:", "High Scores - Levels")
        self.wait_until(f"!{share_hidden}", timeout=5.0)
        shown = "\n".join(self.rows())
        self.assertTrue("Please enter your name:" in shown or "High Scores - Levels" in shown,
                        "Share at the name prompt or the tables, not only back at the title")
        # What Share links to now (its button builds the link from it): the game up to its end.
        text = self.page.evaluate("Module.zigzo.recording")
        self.assertEqual(programs_fetched(self.page), self.PLAYS, "a game's page loads no player of links")
        tab = self.replay_tab(URL + "#replay=" + urllib.parse.quote(text.rstrip("\n"), safe="-_.!~*'()"))
        self.wait_until("location.protocol.startsWith('http') && document.readyState === 'complete'", page=tab)
        self.assertEqual(self.ended_line(tab, timeout=60.0), f"The replay has ended: Classic, final score {score}.")
        self.assertIn("PRESS SPACE", "\n".join(self.rows(tab)), "the replay's last screen is the game's crash")
        self.assertEqual(programs_fetched(tab), self.REPLAYS, "the link's own player, once, and not the game")

    # The programs' files a page of these tests loads to play, and to play a shared link back.
    PLAYS = PROGRAMS["promise integration"]
    REPLAYS = ["zigzo-replay.js", "zigzo-replay.wasm"]

    def replay_tab(self, link):
        """A new tab on `link`, closed at the end of the test."""
        tab = self.browser.new_page(window=True)
        self.addCleanup(lambda: tab.close() if tab.target in self.open_targets() else None)
        tab.navigate(link)
        return tab

    def status_line(self, page):
        return page.evaluate("document.getElementById('replay-status').textContent")

    def wait_for_status(self, pattern, page, timeout=15.0):
        """The replay's status line once it matches the regular expression `pattern`."""
        deadline = time.monotonic() + timeout
        while not re.search(pattern, self.status_line(page)):
            if time.monotonic() > deadline:
                self.fail(f"the status line never showed {pattern!r}; it shows {self.status_line(page)!r}")
            time.sleep(0.03)
        return self.status_line(page)

    def press_viewer_button(self, name, page):
        """A real click on the replay's button `name`, once the page lies still under the pointer."""
        selector = f"[data-viewer={name}]"
        where = (f"(e => (e.scrollIntoView({{block: 'nearest'}}), (r => document.elementFromPoint(r.x + r.width / 2, "
                 f"r.y + r.height / 2) === e)(e.getBoundingClientRect())))(document.querySelector({selector!r}))")
        self.wait_until(where, page=page, timeout=5.0)
        self.click(selector, page=page)

    def test_a_replays_status_line_and_its_buttons(self):
        # Two games of some seconds each, then their link as Share makes it.
        for name in ("ONE", "TWO"):
            self.save_entry(name)
            self.page.type(" ")
        self.wait_for("Press either C or L")
        self.assertTrue(self.page.evaluate("document.getElementById('replay').hidden"), "no replay's buttons in a game")
        link = self.page.evaluate("location.href.split('#')[0] + '#replay=' + "
                                  "encodeURIComponent(Module.zigzo.recording.replace(/\\n+$/, ''))")

        tab = self.replay_tab(link)
        self.wait_until("!document.getElementById('replay').hidden", page=tab, timeout=30.0)
        line = self.wait_for_status(r"^REPLAY  0:\d\d / 0:\d\d  Classic  game 1 of 2", tab)
        length = re.match(r"REPLAY  0:\d\d / (0:\d\d)", line).group(1)
        labels = tab.evaluate("Array.from(document.querySelectorAll('#replay-controls button'))"
                              ".map(b => [b.tagName, b.getAttribute('aria-label')])")
        self.assertEqual([label for _, label in labels],
                         ["Pause", "One frame on", "Slower", "Faster", "The recorded pace", "The previous game",
                          "The next game", "The next crash", "Show the keys pressed", "Stop the replay"])
        self.assertEqual({tag for tag, _ in labels}, {"BUTTON"})

        def pause_button():
            return tab.evaluate("document.querySelector('[data-viewer=pause]').textContent")
        # Pause, and a frame on at a time while paused.
        self.press_viewer_button("pause", tab)
        self.wait_for_status(r"  paused$", tab)
        self.assertEqual(pause_button(), "Play")
        self.wait_until("/^Replay: Classic, game 1 of 2, paused$/m.test(document.getElementById('announce').textContent)",
                        page=tab, timeout=5.0)  # the mirror says so, politely
        shown = self.reader.cells(tab)
        for _ in range(6):
            self.press_viewer_button("step", tab)
            time.sleep(0.1)
            if self.reader.cells(tab) != shown:
                break
        self.assertNotEqual(self.reader.cells(tab), shown, "a step shows the next frame")
        self.assertRegex(self.status_line(tab), r"  paused$")
        # The speeds.
        for button, pattern in (("faster", r"  x2  paused$"), ("faster", r"  x4  paused$"), ("normal", r"  game 1 of 2  paused$"),
                                ("slower", r"  x1/2  paused$")):
            self.press_viewer_button(button, tab)
            self.wait_for_status(pattern, tab)
        self.press_viewer_button("normal", tab)
        # The keys shown, and on to the next game, which plays.
        self.press_viewer_button("keys", tab)
        self.assertEqual(tab.evaluate("document.querySelector('[data-viewer=keys]').getAttribute('aria-pressed')"), "true")
        self.press_viewer_button("next", tab)
        self.wait_for_status(r"  game 2 of 2", tab)
        self.assertEqual(pause_button(), "Pause")
        self.wait_for_status(r"  key: C$", tab)
        # Back, paused: to the second game's start from its play, where it stays paused, then from
        # its title to the first game.
        self.wait_for("THE ZIGZO GAME", page=tab)
        self.press_viewer_button("pause", tab)
        self.wait_for_status(r"  paused", tab)
        self.press_viewer_button("previous", tab)
        self.wait_for("Press either C or L", page=tab)
        self.wait_for_status(r"  game 2 of 2  paused", tab)
        time.sleep(0.5)
        self.assertIn("Press either C or L", "\n".join(self.rows(tab)), "paused at the game's title")
        self.press_viewer_button("previous", tab)
        self.wait_for_status(r"^REPLAY  0:0[01] / " + length + r"  Classic  game 1 of 2  paused", tab)
        self.press_viewer_button("pause", tab)
        # The next crash; then Stop, pressed from the keyboard.
        self.press_viewer_button("crash", tab)
        self.wait_for("CRASH!", "PRESS SPACE", page=tab)
        self.assertRegex(self.status_line(tab), r"  game 1 of 2")
        tab.evaluate("document.querySelector('[data-viewer=stop]').focus()")
        tab.press("Enter")
        self.assertEqual(self.ended_line(tab), "The replay was stopped.")
        self.assertTrue(tab.evaluate("document.getElementById('replay').hidden"), "the buttons go with the replay")

    def test_opened_from_a_file_the_page_says_to_serve_it_over_http(self):
        self.page.navigate((PAGE_FOLDER / "index.html").as_uri())
        self.wait_until("document.readyState === 'complete' && document.getElementById('note').textContent !== ''")
        time.sleep(0.5)  # whatever else the page would do has had its chance
        note = self.page.evaluate("document.getElementById('note').textContent")
        self.assertIn("http", note)
        self.assertIn("serve this folder with any web server", note, "what a player with the folder alone can do")
        self.assertIn("python3 -m http.server", note)
        self.assertTrue(self.page.evaluate("document.getElementById('ended').hidden"), "no line of a stop")



# Phones, tablets, narrow windows and a desktop window zoomed, as the page's tests emulate them:
# (width, height, device pixel ratio, touch, the least share of the window's width or height the
# screen fills, whether its dots are a whole number of device pixels). A share of None: too small
# to draw, the page says so.
SCREENS = [
    (390, 844, 3, True, 0.92, False),    # a phone upright: rows of 9 CSS pixels and more
    (844, 390, 3, True, 0.92, False),    # turned on its side: the lines under the screen a scroll away
    (820, 1180, 2, True, 0.92, False),   # a tablet
    (360, 640, 3, True, 0.92, False),
    (320, 480, 1, True, 0.92, False),
    (500, 900, 1, False, 0.92, False),
    (800, 450, 1, False, 0.75, False),   # the lines kept in view
    (1320, 1200, 1, False, 0.92, True),  # 2 device pixels a dot fill 98 % of the width: kept whole
    (1280, 800, 1, False, 0.85, False),  # a desktop window, then zoomed to 200 % and 300 %
    (640, 400, 2, False, 0.75, False),   # the lines under the screen, twice the size, kept in view
    (427, 267, 3, False, 0.85, False),
    (300, 200, 1, False, None, False),   # too small to read
]

# The frame on the canvas as RGBA bytes, base64.
FRAME = """(() => {
  const data = document.getElementById("screen").getContext("2d").getImageData(0, 0, 640, 400).data;
  let text = "";
  for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
  return btoa(text);
})()"""


def blends_and_strays(frame, width, height, rows, step=3):
    """Of the screen's device pixels as shown (every step-th row): those in no colour of the palette
    (a blend of two dots), and those in a colour that no frame pixel nearest them has (a dot drawn
    out of place)."""
    palette = {((c >> 16) & 255, (c >> 8) & 255, c & 255) for c in PALETTE}
    near_x = [range(max(0, int((x + 0.5) * 640 / width) - 1), min(640, int((x + 0.5) * 640 / width) + 2))
              for x in range(width)]
    blends = strays = 0
    for y in range(0, height, step):
        fy = int((y + 0.5) * 400 / height)
        lines = [frame[r * 2560:(r + 1) * 2560] for r in range(max(0, fy - 1), min(400, fy + 2))]
        for x, pixel in enumerate(rows[y]):
            if pixel not in palette:
                blends += 1
            elif not any(tuple(line[4 * fx:4 * fx + 3]) == pixel for line in lines for fx in near_x[x]):
                strays += 1
    return blends, strays


RECT = "(r => [r.left, r.top, r.right, r.bottom])(document.querySelector(SELECTOR).getBoundingClientRect())"


class WebPageOnAsyncify(PageTest):
    """The page in a browser that cannot suspend WebAssembly (WebAssembly.Suspending hidden before
    the page runs, as in Safari): the fallback program plays, and its failures and its end, which
    are exceptions, travel through Asyncify's waits; some of the page's own tests again."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.page.send("Page.addScriptToEvaluateOnNewDocument", {"source": "delete WebAssembly.Suspending;"})

    def test_the_fallback_runs_and_keeps_a_score(self):
        # Each once: the fallback's files, and the default program's that index.html preloads.
        both = sorted(PROGRAMS["asyncify"] + PROGRAMS["promise integration"])
        self.assertEqual(programs_fetched(self.page), both)
        self.assertEqual(self.page.evaluate("typeof WebAssembly.Suspending"), "undefined")
        self.assertEqual(self.page.evaluate("typeof Module.zigzo.suspending"), "undefined", "the fallback runs")
        WebPage.test_a_classic_game_its_name_and_the_tables_after_a_reload(self)
        self.assertEqual(programs_fetched(self.page), both, "after the reload too")

    error_screen_after_a_crash, ended_line = WebPage.error_screen_after_a_crash, WebPage.ended_line
    test_a_failed_save_leaves_the_old_tables = WebPage.test_a_failed_save_leaves_the_old_tables
    test_the_error_screen_of_a_missing_score_file = WebPage.test_the_error_screen_of_a_missing_score_file
    test_a_levels_game_and_the_break = WebPage.test_a_levels_game_and_the_break
    test_q_shows_the_closing_screen_then_the_page_offers_a_new_start = \
        WebPage.test_q_shows_the_closing_screen_then_the_page_offers_a_new_start
    test_a_fault_of_the_program_ends_it_with_a_line_on_the_page = \
        WebPage.test_a_fault_of_the_program_ends_it_with_a_line_on_the_page
    # The buttons call the program while its game sleeps in Asyncify's wait.
    test_the_tables_exported_by_one_browser_merge_into_another_s = \
        WebPage.test_the_tables_exported_by_one_browser_merge_into_another_s
    # A shared link played by the fallback's own player of links.
    test_share_shows_as_soon_as_the_game_has_ended_and_links_to_that_game = \
        WebPage.test_share_shows_as_soon_as_the_game_has_ended_and_links_to_that_game
    PLAYS = PROGRAMS["asyncify"] + PROGRAMS["promise integration"]
    PLAYS.sort()
    # Beside the fallback's, the default's player that index.html preloads.
    REPLAYS = ["zigzo-asyncify-replay.js", "zigzo-asyncify-replay.wasm", "zigzo-replay.js", "zigzo-replay.wasm"]

    def replay_tab(self, link):
        tab = self.browser.new_page(window=True)
        self.addCleanup(lambda: tab.close() if tab.target in self.open_targets() else None)
        tab.send("Page.addScriptToEvaluateOnNewDocument", {"source": "delete WebAssembly.Suspending;"})
        tab.navigate(link)
        return tab


class WebPageByTouch(PageTest):
    """The page on phones, tablets and narrow windows: taps and swipes only, no key events."""

    def emulate(self, width, height, ratio, touch=True, page=None):
        page = page or self.page
        page.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": ratio, "mobile": touch})
        page.send("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})

    def setUp(self):
        self.addCleanup(lambda: (self.page.send("Emulation.clearDeviceMetricsOverride"),
                                 self.page.send("Emulation.setTouchEmulationEnabled", {"enabled": False})))
        self.emulate(390, 844, 3)
        super().setUp()

    def rect(self, selector, page=None):
        return (page or self.page).evaluate(RECT.replace("SELECTOR", repr(selector)))

    def touch(self, kind, points):
        self.page.send("Input.dispatchTouchEvent", {"type": kind, "touchPoints": [
            {"x": x, "y": y, "id": number} for number, (x, y) in enumerate(points)]})

    def tap(self, name):
        """A tap on the on-screen key of that name."""
        left, top, right, bottom = self.rect(f"button[data-key={name!r}], #{name.lower()}")
        self.assertGreater(right - left, 0, f"the key {name} is shown")
        at = ((left + right) / 2, (top + bottom) / 2)
        self.touch("touchStart", [at])
        self.touch("touchEnd", [])

    def swipe(self, key):
        """A swipe on the screen in the direction of a steering key, 40 CSS pixels in 4 moves."""
        left, top, right, bottom = self.rect("#screen")
        x, y = (left + right) / 2, (top + bottom) / 2
        dx, dy = {"Z": (-1, 0), "X": (1, 0), "'": (0, -1), "/": (0, 1)}[key]
        spread = [(x, y)]
        self.touch("touchStart", spread)
        for step in range(1, 5):
            self.touch("touchMove", [(px + dx * 10 * step, py + dy * 10 * step) for px, py in spread])
        self.touch("touchEnd", [])

    def keys_taken(self):
        return self.page.evaluate("Module.zigzo.stats.keys")

    def test_the_whole_screen_in_view_at_every_size(self):
        # The first size is loaded; each of the others comes as a rotation, a resized window or a
        # zoom would.
        for number, (width, height, ratio, touch, share, whole) in enumerate(SCREENS):
            with self.subTest(size=f"{width} x {height} at {ratio}"):
                if number:
                    self.emulate(width, height, ratio, touch)
                    self.wait_until(f"window.innerWidth === {width} && window.innerHeight === {height}")
                    time.sleep(0.2)
                left, top, right, bottom = self.rect("#screen")
                small = self.page.evaluate("(note => !note || note.hidden ? '' : note.textContent)"
                                           "(document.getElementById('small'))")
                self.assertLessEqual(self.page.evaluate("document.documentElement.scrollWidth"), width,
                                     "no sideways scroll")
                if share is None:
                    self.assertIn("too small", small)
                    self.assertEqual(self.page.evaluate(
                        "getComputedStyle(document.getElementById('screen')).visibility"), "hidden", "no stamp drawn")
                    continue
                self.assertEqual(small, "", "no note of a window too small")
                self.assertGreaterEqual(left, 0)
                self.assertGreaterEqual(top, 0)
                self.assertLessEqual(right, width)
                self.assertLessEqual(bottom, height)
                self.assertGreaterEqual(max((right - left) / width, (bottom - top) / height), share,
                                        "the screen fills the window")
                if width < height:
                    self.assertGreaterEqual((right - left) / width, share, "the width filled upright")
                if width == 390:
                    self.assertGreaterEqual((bottom - top) / 25, 9, "text rows of 9 CSS pixels")
                device_width = round((right - left) * ratio)
                self.assertAlmostEqual((bottom - top) / (right - left), 400 / 640, delta=0.01, msg="evenly")
                if whole:
                    self.assertEqual(device_width % 640, 0, f"whole device pixels a dot: {device_width}")
                frame = base64.b64decode(self.page.evaluate(FRAME))
                shown_width, shown_height, shown = shown_screen(self.page)
                self.assertEqual((shown_width, shown_height), (device_width, round((bottom - top) * ratio)))
                self.assertEqual(blends_and_strays(frame, shown_width, shown_height, shown), (0, 0),
                                 "every dot drawn whole and in its place, never a blend")
                for keys in ("#keys-left", "#keys-right"):
                    k_left, k_top, k_right, k_bottom = self.rect(keys)
                    if touch:
                        self.assertGreater(k_right - k_left, 0, f"{keys} shown on a touch screen")
                        self.assertTrue(k_right <= left or k_left >= right or k_bottom <= top or k_top >= bottom,
                                        f"{keys} beside or below the screen, never over it")
                        self.assertLessEqual(k_bottom, height, f"{keys} in view")
                        self.assertLessEqual(k_right, width, f"{keys} in view")
                    else:
                        self.assertEqual(k_right - k_left, 0, f"{keys} only on a touch screen")
                cells = self.reader.cells(self.page)
                rows = self.reader.rows(self.page, cells)
                for row, text in TITLE_ROWS.items():
                    self.assertEqual(rows[row - 1].rstrip(), text, f"row {row}")
                self.assertEqual([i for i, (code, fore, back) in enumerate(cells) if code is None or fore is None], [])
        self.assertEqual(self.page.evaluate(
            "Array.from(document.querySelectorAll('.keys button')).map(b => b.textContent)"),
            ["C", "L", "Q", "Space", "Enter", "Backspace", "Keyboard"], "the keys named as they press")

    def test_a_tap_on_the_screen_presses_nothing_and_only_the_first_finger_steers(self):
        left, top, right, bottom = self.rect("#screen")
        self.touch("touchStart", [((left + right) / 2, (top + bottom) / 2)])
        self.touch("touchEnd", [])
        time.sleep(0.3)
        self.assertEqual(self.keys_taken(), 0, "a tap")
        # A finger that starts on a key and slides over the screen steers nothing, nor presses the key.
        k_left, k_top, k_right, k_bottom = self.rect("button[data-key='Q']")
        self.touch("touchStart", [((k_left + k_right) / 2, (k_top + k_bottom) / 2)])
        for y in range(int(k_top), int(top + 20), -20):
            self.touch("touchMove", [((left + right) / 2, y)])
        self.touch("touchEnd", [])
        time.sleep(0.3)
        self.assertEqual(self.keys_taken(), 0, "a slide from a key onto the screen")
        # Two fingers together are one swipe of the first. (Made in the page: the browser's own
        # two-finger gesture would outlast the test.)
        self.page.evaluate("""(() => {
          const screen = document.getElementById("screen"), box = screen.getBoundingClientRect();
          const finger = (id, x) => new Touch({identifier: id, target: screen, clientX: box.left + x, clientY: box.top + 50});
          const send = (type, touches) => screen.dispatchEvent(new TouchEvent(type, {changedTouches: touches,
              touches: type === "touchend" ? [] : touches, bubbles: true, cancelable: true}));
          send("touchstart", [finger(1, 60), finger(2, 100)]);
          for (let step = 1; step <= 4; step++) send("touchmove", [finger(1, 60 + 10 * step), finger(2, 100 + 10 * step)]);
          send("touchend", [finger(1, 100), finger(2, 140)]);
        })(), 0""")
        self.wait_until("Module.zigzo.stats.keys >= 1")
        time.sleep(0.3)
        self.assertEqual(self.keys_taken(), 1, "two fingers")
        self.assertIn("Press either C or L", "\n".join(self.rows()), "X does nothing at the menu")
        self.assertEqual(self.page.evaluate("window.scrollX + window.scrollY"), 0, "the page never scrolled")

    def test_a_swipe_presses_each_key_once_as_its_moves_come(self):
        # Every 24 px one way is a key, taken from the moves as the browser hands them over
        # (pointerrawupdate), never again from the touchmoves that follow them at the next frame.
        self.page.evaluate("""(() => {
          const z = Module.zigzo, swipe = z.swipe;
          window.swiped = [];
          z.swipe = function (direction) { swiped.push([direction, window.event && window.event.type]); return swipe.apply(this, arguments); };
        })(), 0""")
        left, top, right, bottom = self.rect("#screen")
        x, y = (left + right) / 2, (top + bottom) / 2
        for moves, keys in [
            ([(x + 10 * step, y) for step in range(1, 11)], [1, 1, 1]),    # 100 px right: three keys
            ([(x + 10, y), (x + 30, y), (x + 30, y - 30)], [1, 2]),        # right, then turned up
            ([(x - 23, y), (x, y), (x + 23, y)], []),                      # never 24 px from where it was
        ]:
            with self.subTest(moves=moves):
                self.page.evaluate("swiped.length = 0")
                self.touch("touchStart", [(x, y)])
                for at in moves:
                    self.touch("touchMove", [at])
                self.touch("touchEnd", [])
                time.sleep(0.3)
                self.assertEqual(self.page.evaluate("swiped"), [[key, "pointerrawupdate"] for key in keys])
        # Touchmoves a frame behind the raw moves, each on its own (made in the page, as the browser
        # may hand them over): the finger is where its raw moves say, so they press nothing.
        self.page.evaluate("""(() => {
          swiped.length = 0;
          const screen = document.getElementById("screen"), box = screen.getBoundingClientRect();
          const x = box.left + 100, y = box.top + 50;
          const finger = dx => new Touch({identifier: 9, target: screen, clientX: x + dx, clientY: y});
          const touch = (type, dx) => screen.dispatchEvent(new TouchEvent(type, {changedTouches: [finger(dx)],
              touches: type === "touchend" ? [] : [finger(dx)], bubbles: true, cancelable: true}));
          const pointer = (type, dx) => screen.dispatchEvent(new PointerEvent(type, {pointerId: 9, pointerType: "touch",
              isPrimary: true, clientX: x + dx, clientY: y, bubbles: true}));
          pointer("pointerdown", 0); touch("touchstart", 0);
          pointer("pointerrawupdate", 30); pointer("pointerrawupdate", 60);
          touch("touchmove", 30); touch("touchmove", 60);
          pointer("pointerup", 60); touch("touchend", 60);
        })(), 0""")
        self.assertEqual(self.page.evaluate("swiped"), [[1, "pointerrawupdate"]] * 2, "touchmoves behind the raw moves")

    def steer_by_touch(self, target, timeout=40.0):
        """The steering bot's keys as swipes; True when the score reached `target`, False at a crash."""
        rows = self.wait_for(TRAIL)
        heads = [(r, c) for r in FIELD_ROWS for c in FIELD_COLUMNS if at(rows, r, c) == TRAIL]
        steering = Steering(heads[0])
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            rows = self.rows()
            if "PRESS SPACE" in rows[4]:
                return False
            if (self.score(rows) or 0) >= target:
                # Back into its own trail: the crash at once.
                self.swipe({"Z": "X", "X": "Z", "'": "/", "/": "'"}[steering.direction])
                return True
            key = steering.next_key(rows)
            if key:
                self.swipe(key)
        self.fail("the steered game took too long:\n" + "\n".join(self.rows()) + str(self.keys_taken()))

    def test_played_by_touch_alone_from_the_title_to_the_closing_screen(self):
        for _ in range(4):
            self.tap("C")
            self.wait_for("THE ZIGZO GAME")
            if self.steer_by_touch(21):
                break
            self.wait_for("PRESS SPACE")
            self.tap("Space")
            rows = self.wait_for("Please enter your name:", "High Scores - Levels", "High Scores - Classic")
            if "Please enter your name:" in "\n".join(rows):
                self.tap("Keyboard")
                self.page.send("Input.insertText", {"text": "EARLY"})
                self.tap("Enter")
            self.wait_for("High Scores - Classic")
            self.tap("Space")
            self.wait_for("Press either C or L")
        else:
            self.fail("no game of 4 reached a score of 21")
        self.wait_for("PRESS SPACE")
        self.tap("Space")
        self.wait_for("Please enter your name:")
        self.tap("Keyboard")
        self.assertEqual(self.page.evaluate("document.activeElement.id"), "typing", "the phone's keyboard opens")
        self.page.send("Input.insertText", {"text": "Thumbs Upx"})  # as the phone's keyboard types
        self.tap("Backspace")  # the on-screen key, the field keeps the focus
        self.assertEqual(self.page.evaluate("document.activeElement.id"), "typing")
        self.tap("Enter")
        rows = self.wait_for("High Scores - Classic")
        self.assertIn(f" 1  Thumbs Up ({time.strftime('%Y')})", "\n".join(rows))
        self.tap("Space")
        self.wait_for("Press either C or L")
        self.tap("L")
        self.assertIn("LEVEL =  1", self.wait_for("THE ZIGZO GAME")[2])
        self.swipe("Z")
        self.wait_for("PRESS SPACE")
        self.tap("Space")
        self.wait_for("High Scores - Levels", "Please enter your name:")
        if "Please enter your name:" in "\n".join(self.rows()):
            self.tap("Keyboard")
            self.page.send("Input.insertText", {"text": "LEVELS"})
            self.tap("Enter")
        self.wait_for("High Scores - Classic")
        self.tap("Space")
        self.wait_for("Press either C or L")
        self.tap("Q")
        self.wait_for("Thanks for playing Zigzo.")
        self.tap("Enter")
        self.wait_until("!document.getElementById('ended').hidden")
        self.assertEqual(self.page.evaluate("document.getElementById('ended-text').textContent"), "Zigzo has ended.")


    def test_a_hidden_tab_holds_the_game_where_it_was(self):
        # The start cell is random: a start hemmed in by blobs, without room to go on after the pause,
        # is played again on a fresh page.
        for _ in range(10):
            self.tap("C")
            rows = self.wait_for(TRAIL)
            head = next((r, c) for r in FIELD_ROWS for c in FIELD_COLUMNS if at(rows, r, c) == TRAIL)
            longest = max("ZX'/", key=lambda key: run_length(rows, head, key))
            if run_length(rows, head, longest) >= 8:
                break
            self.open_page(reload=True)
        else:
            self.fail("ten starts without room to go on after the pause")
        self.swipe(longest)
        self.wait_until("Module.zigzo.stats.keys >= 2")
        front = self.browser.new_page()  # a second tab in front: this one is hidden
        self.addCleanup(lambda: front.close() if front.target in self.open_targets() else None)
        self.assertTrue(self.page.evaluate("document.hidden"))
        held = self.rows()
        self.assertNotIn("PRESS SPACE", held[4])
        self.assertIsNone(self.page.evaluate(
            "[Module.zigzo.swipe(0), Module.zigzo.onScreenKey('Space'), Module.zigzo.padButton(0)].find(x => x) || null"),
            "no key reaches a hidden game")
        time.sleep(20)
        self.assertEqual(self.rows(), held, "the game stood still, its score and trail as they were")
        front.close()
        self.wait_until("!document.hidden")
        rows = self.wait_for(*[f"SCORE = {n:2d}" for n in range((self.score(held) or 0) + 1, 100)], timeout=5.0)
        self.assertNotIn("PRESS SPACE", rows[4], "it goes on where it was")
        trail = lambda shown: {(r, c) for r in FIELD_ROWS for c in FIELD_COLUMNS if at(shown, r, c) == TRAIL}
        self.assertLessEqual(trail(held), trail(rows), "the same trail, longer")

    def test_the_page_listens_for_a_gamepad_only_while_one_may_be_picked_up(self):
        # The browser reads the gamepads while a page listens for one: not in a game played by keys.
        listening = lambda: self.page.evaluate("window.zigzoGamepads.listening")
        self.assertTrue(listening(), "from the start")
        self.page.type("C")
        self.wait_for(TRAIL)
        self.assertFalse(listening(), "in a game played by keyboard")
        self.page.evaluate("""(() => {
          window.zigzoGamepads.source = () => [{index: 0, connected: true, mapping: "standard",
                                                axes: [0, 0, 0, 0], buttons: []}];
          window.dispatchEvent(new Event("gamepadconnected"));
        })(), 0""")
        self.assertFalse(self.page.evaluate("window.zigzoGamepads.polling"), "a pad is not heard mid-game")
        self.page.type("Z" + "a" * 45)
        self.wait_for("PRESS SPACE")
        self.page.type(" ")
        self.to_the_tables("KEYS")
        self.page.type(" ")
        self.wait_for("Press either C or L")
        self.wait_until("window.zigzoGamepads.listening")  # once the game has ended
        self.page.evaluate("window.dispatchEvent(new Event('gamepadconnected')), 0")
        self.assertTrue(self.page.evaluate("window.zigzoGamepads.polling"), "a pad picked up at the title")
        self.page.type("L")
        self.wait_for("THE ZIGZO GAME")
        self.assertTrue(listening(), "a key with a pad there leaves it heard")

    def test_a_gamepad_plays_a_game(self):
        # The page's stand-in for navigator.getGamepads: one pad of the standard mapping.
        self.page.evaluate("""(() => {
          window.pad = {index: 0, connected: true, mapping: "standard", axes: [0, 0, 0, 0],
                        buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
          window.zigzoGamepads.source = () => [window.pad];
          window.push = (button, down) => { pad.buttons[button].pressed = down; };
          window.dispatchEvent(new Event("gamepadconnected"));
        })(), 0""")
        self.assertTrue(self.page.evaluate("window.zigzoGamepads.polling"), "read while a gamepad is there")

        def press(button):
            before = self.keys_taken()
            self.page.evaluate(f"push({button}, true), 0")
            self.wait_until(f"Module.zigzo.stats.keys > {before}")
            self.page.evaluate(f"push({button}, false), 0")
            time.sleep(0.1)  # a frame or more: the release is seen

        press(2)  # X: Classic
        rows = self.wait_for(TRAIL)
        self.assertIn("THE ZIGZO GAME", rows[0])
        head = next((r, c) for r in FIELD_ROWS for c in FIELD_COLUMNS if at(rows, r, c) == TRAIL)
        up = run_length(rows, head, "'")
        self.page.evaluate("pad.axes[1] = -0.9, 0")  # the left stick pushed up
        self.wait_until("Module.zigzo.stats.keys >= 2")
        if up >= 1:
            self.wait_for(TRAIL)
            deadline = time.monotonic() + 5
            while at(self.rows(), head[0] - 1, head[1]) != TRAIL and "PRESS SPACE" not in self.rows()[4]:
                self.assertLess(time.monotonic(), deadline, "the stick steered up")
                time.sleep(0.05)
        self.page.evaluate("pad.axes[1] = 0, 0")
        press(14)  # the d-pad left, to the wall or a blob
        self.wait_for("PRESS SPACE")
        press(0)  # A: Space
        rows = self.wait_for("Please enter your name:", "High Scores - Classic")
        if "Please enter your name:" in "\n".join(rows):
            self.page.type("PAD")  # a name comes from a keyboard
            press(9)  # Start: Enter
        self.wait_for("High Scores - Classic")
        press(0)
        self.wait_for("Press either C or L")
        press(3)  # Y: Levels
        self.assertIn("LEVEL =  1", self.wait_for("THE ZIGZO GAME")[2])
        press(15)
        self.wait_for("PRESS SPACE")
        press(0)
        rows = self.wait_for("Please enter your name:", "High Scores - Classic")
        if "Please enter your name:" in "\n".join(rows):
            self.page.type("PAD")
            press(9)
        self.wait_for("High Scores - Classic")
        press(0)
        self.wait_for("Press either C or L")
        press(8)  # Back: Q
        self.wait_for("Thanks for playing Zigzo.")
        self.page.evaluate("window.zigzoGamepads.source = () => [], 0")  # unplugged
        self.wait_until("!window.zigzoGamepads.polling")

    def test_a_stick_resting_half_way_presses_its_key_once(self):
        # The window's rule: half way presses, a quarter lets go, so a stick that rests about half
        # way, trembling, is one key.
        self.page.evaluate("""(() => {
          window.pad = {index: 0, connected: true, mapping: "standard", axes: [0, 0, 0, 0],
                        buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
          window.zigzoGamepads.source = () => [window.pad];
          window.dispatchEvent(new Event("gamepadconnected"));
        })(), 0""")
        frames = "new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(0))))"
        before = self.keys_taken()
        for across in [0.5, 0.49, 0.51, 0.5, 0.3, 0.5, 0.26, 0.5]:
            self.page.evaluate(f"(pad.axes[0] = {across}, {frames})")
        self.assertEqual(self.keys_taken() - before, 1, "one key for a stick resting half way")
        for across in [0.2, 0.5]:
            self.page.evaluate(f"(pad.axes[0] = {across}, {frames})")
        self.assertEqual(self.keys_taken() - before, 2, "let go below a quarter, pressed again")
        self.page.evaluate("window.zigzoGamepads.source = () => [], 0")
        self.wait_until("!window.zigzoGamepads.polling")


if __name__ == "__main__":
    URL = sys.argv[1]
    # 77 when every test asked for was skipped, as CTest counts it (tests/web/CMakeLists.txt).
    result = unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2, exit=False).result
    everything_skipped = bool(result.skipped) and len(result.skipped) >= result.testsRun  # a class skipped runs none
    sys.exit(0 if result.wasSuccessful() and not everything_skipped else 77 if everything_skipped else 1)
