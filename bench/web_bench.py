#!/usr/bin/env python3
"""Measures the web page as a browser sees it, in headless Chromium (bench/web_bench.sh serves it).

  web_bench.py URL PAGE_DIR MINIMAL_URL MINIMAL_DIR [--quick]

- bytes on the wire: each file the page loads to start, as it is, gzip'd and brotli'd (the forms
  the build writes and the server sends), and the requests the page makes; beside them the same for
  a minimal Emscripten page (bench/web_minimal.cpp, built by web_bench.sh with the same flags); the
  page's default program and its Asyncify fallback (the browser's WebAssembly.Suspending hidden from
  the page), the fallback's first frames too;
- load to the title frame: from the start of the navigation (performance.timeOrigin) to the first
  frame put on the canvas, which is the complete title screen; on a fresh profile (nothing cached),
  on reloads (the service worker's cache) and fresh on an emulated slow 4G line (Lighthouse's: 562.5 ms
  round trip, 1.47 Mbit/s down); the minimal page's first rectangle likewise;
- CPU of the page's renderer process (the one of the renderers that Chromium's SystemInfo names
  that runs while the page spins; all its threads, from /proc/PID/task/*/schedstat), over a title screen left alone, a Classic game standing still (the head waits
  for its first key while the game ticks) and a game steered by a bot that reads the canvas every
  READ_EVERY seconds; what those readings cost alone is measured last, on the title screen; the other
  Chromium processes (browser, GPU, network) beside it; for scale, a blank page whose timer wakes
  it as often as a standing game wakes;
- key event to canvas update: from the keydown event's timeStamp to the end of the putImageData of
  the frame it caused, for steering keys in a running game;
- on a phone (390 x 844 at device pixel ratio 3, touch): load to the title frame, CPU at the title,
  standing still and in play (steered by swipes, the canvas read by the cheap reader of --play), and
  touch to canvas update, measured as the key's is: from the timeStamp of the input event whose
  handler pressed the swipe's key (the browser's time of the input, as a keydown's) to the end of the
  putImageData of the frame it caused. The swipes come two ways: through the browser's touch
  emulator (Emulation.setEmitTouchEventsForMouse, mouse events turned into touches and handed on at
  once, as Input.dispatchKeyEvent hands on a key), whose figure stands beside the key's; and through
  Input.dispatchTouchEvent, which the browser holds to its next frame before the page sees any of it.

  web_bench.py ... --phone: only the phone's figures, beside the keys' latency of the same run.

  web_bench.py URL PAGE_DIR --play [--quick]: only the game in play beside the floor page (FLOOR_PAGE),
  in interleaved rounds, as a returning player has the page (its service worker installed, its cache
  filled, and settled after each load). Counted: the page's own renderer process, the GPU process
  and the browser, all their threads (the other renderers, such as the service worker's when it
  runs apart from the page, are shown but not counted). The bot costs both pages alike: the same
  eyes (BOT_EYES) see what each page puts and decode it at each reading, and the floor page gets
  the keys the game got, at the same moments of its round.
"""
import base64
import gzip
import json
import os
import pathlib
import statistics
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "web"))
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))  # the steering bot

from bench_common import machine, percentile  # noqa: E402
from browser import Browser  # noqa: E402
from canvas_screen import CELL_RECORD, ScreenReader  # noqa: E402
from steering import FIELD_COLUMNS, FIELD_ROWS, TRAIL, Steering, at  # noqa: E402

READ_EVERY = 0.05  # seconds between two readings of the canvas by the steering bot
# Seconds a page is left after its load before it is measured in play: the service worker's own
# wait for the network on a navigation (3 s, sw.js) is over, and so is its work for the load.
SETTLE = 4.0

# The in-play bot's cheap eyes, the same on the game's page and on the floor page, so that what the
# bot costs the renderer is counted alike on both: each put of pixels is also handed to benchSeen(),
# which keeps the cells it covers in a copy of the frame, and a reading (benchRead) decodes only the
# cells put since the last one (the same 37-byte records as tests/web/canvas_screen.py, after the
# cell's number in two bytes). The game's put() is wrapped to hand its pixels on; the floor page
# hands on its rectangle after each putImageData. So on both pages the bot's work in the renderer is
# a copy of what is put, the decoding of the cells put and the protocol's round trip of a reading.
BOT_EYES = """(() => {
  if (window.benchSeen) return 0;
  """ + CELL_RECORD + """
  const shadow = new Uint32Array(640 * 400), dirty = new Set();
  window.benchSeen = function (from, x, y, width, height) {
    for (let row = 0; row < height; row++) shadow.set(from.subarray(row * width, (row + 1) * width), (y + row) * 640 + x);
    for (let r = y >> 4; r < (y + height + 15) >> 4; r++)
      for (let c = x >> 4; c < (x + width + 15) >> 4; c++) dirty.add(r * 40 + c);
  };
  window.benchRead = () => {
    const cells = [...dirty]; dirty.clear();
    const out = new Uint8Array(cells.length * 39);
    cells.forEach((cell, i) => {
      out[i * 39] = cell >> 8; out[i * 39 + 1] = cell & 255;
      cellRecord(shadow, Math.floor(cell / 40) * 16 * 640 + (cell % 40) * 16, out, i * 39 + 2);
    });
    let text = "";
    for (let i = 0; i < out.length; i += 8192) text += String.fromCharCode.apply(null, out.subarray(i, i + 8192));
    return btoa(text);
  };
  return 1;
})()"""

# The game's put() hands its pixels to the bot's eyes too.
WATCH_PUTS = BOT_EYES + """, (() => {
  if (window.benchWatch) return 0;
  const z = Module.zigzo, put = z.put;
  z.put = function (pixels, x, y, width, height) {
    put.apply(this, arguments);
    benchSeen(new Uint32Array(HEAPU8.buffer, pixels, width * height), x, y, width, height);
  };
  window.benchWatch = true;
  return 1;
})()"""

# The floor page: a canvas of the game's size and scaling on which one 16 x 16 rectangle changes
# every 110 ms, drawn as the game draws (putImageData of that rectangle), and nothing else but the
# bot's eyes (BOT_EYES, put in front of it), which see each rectangle put as they see the game's.
FLOOR_PAGE = """(() => {
  document.documentElement.innerHTML = "<head><style>" + CSS + "</style></head><body>" +
    "<canvas id='screen' width='640' height='400'></canvas></body>";
  const canvas = document.getElementById("screen");
  canvas.style.width = WIDTH; canvas.style.height = HEIGHT;
  const context = canvas.getContext("2d", { alpha: false });
  context.fillStyle = "#000"; context.fillRect(0, 0, 640, 400);
  const cell = new ImageData(16, 16), words = new Uint32Array(cell.data.buffer);
  let shown = false;
  (function step() {
    shown = !shown;
    words.fill(shown ? 0xff55ff55 : 0xff000000);
    context.putImageData(cell, 320, 192);
    benchSeen(words, 320, 192, 16, 16);
    setTimeout(step, 110);
  })();
  return 1;
})()"""


def thread_seconds(pid):
    """{thread's name: CPU seconds} of a process's threads (threads of one name summed), from the
    scheduler's nanosecond counts (/proc/PID/schedstat alone is the process's first thread only)."""
    named = {}
    for task in pathlib.Path(f"/proc/{pid}/task").glob("*"):
        try:
            name = (task / "comm").read_text().strip()
            named[name] = named.get(name, 0.0) + int((task / "schedstat").read_text().split()[0]) / 1e9
        except OSError:
            pass
    return named


def cpu_seconds(pid):
    """Time on a CPU of all of a process's threads."""
    return sum(thread_seconds(pid).values())


class Bench:
    def __init__(self, url, quick):
        self.url, self.quick = url, quick
        self.profile = tempfile.mkdtemp(prefix="zigzo-web-bench-")
        self.browser = Browser(self.profile)
        self.page = self.browser.page()
        self.reader = ScreenReader()

    def wait_for(self, text, timeout=20.0):
        deadline = time.monotonic() + timeout
        while True:
            rows = self.reader.rows(self.page)
            if text in "\n".join(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} never showed:\n" + "\n".join(rows))
            time.sleep(0.02)

    def wait_until(self, expression, timeout=20.0):
        deadline = time.monotonic() + timeout
        while not self.page.evaluate(f"!!({expression})"):
            if time.monotonic() > deadline:
                raise AssertionError(f"never {expression}")
            time.sleep(0.01)

    def load_to_title(self, reload):
        if reload:
            self.page.reload()
        else:
            self.page.navigate(self.url)
        self.wait_until("window.Module && Module.zigzo && Module.zigzo.stats.frames > 0")
        ms = self.page.evaluate("Module.zigzo.stats.firstFrameMs")
        self.wait_for("Press either C or L")
        return ms

    def processes(self):
        """{pid: type} of the browser's processes."""
        info = self.browser.send("SystemInfo.getProcessInfo")["processInfo"]
        return {p["id"]: p["type"] for p in info}

    def page_renderer(self):
        """The pid of the renderer process of the page in the tab: the one whose first thread runs
        while the page spins for 200 ms (DevTools names each process's type, not its pages)."""
        kinds = self.processes()
        renderers = [pid for pid, kind in kinds.items() if kind == "renderer"]
        before = {pid: thread_seconds(pid) for pid in renderers}
        self.page.evaluate("(() => { const until = performance.now() + 200; while (performance.now() < until); return 0; })()")
        gained = {pid: max((thread_seconds(pid).get(name, 0.0) - was for name, was in before[pid].items()), default=0.0)
                  for pid in renderers}
        return max(gained, key=gained.get)

    def cpu_over(self, seconds, action=None):
        """CPU seconds a second of each kind of process over `seconds`, while `action(deadline)`
        runs, all threads of each process counted: "renderer" is the page's own renderer process;
        the browser's other renderers (other pages, the service worker's when it runs apart from
        the page) are "other renderers", left out of in_all()."""
        kinds = self.processes()
        page = self.page_renderer()
        kinds = {pid: (kind if kind != "renderer" or pid == page else "other renderers") for pid, kind in kinds.items()}
        before = {pid: cpu_seconds(pid) for pid in kinds}
        renderers = [pid for pid, kind in kinds.items() if kind.split(".")[-1].lower() in ("renderer", "renderers", "gpu", "browser")]
        threads_before = {pid: thread_seconds(pid) for pid in renderers}
        start = time.monotonic()
        if action:
            action(start + seconds)
        left = start + seconds - time.monotonic()
        if left > 0:
            time.sleep(left)
        elapsed = time.monotonic() - start
        used = {}
        for pid, kind in kinds.items():
            used[kind] = used.get(kind, 0.0) + cpu_seconds(pid) - before[pid]
        # Each renderer's share and its busiest threads, to see which process the CPU went to.
        self.renderers = []
        for pid in renderers:
            after = thread_seconds(pid)
            threads = {name: (after[name] - threads_before[pid].get(name, 0.0)) / elapsed for name in after}
            label = {page: f"{pid} (the page's)"}.get(pid, f"{pid} ({kinds[pid]})")
            self.renderers.append((label, (cpu_seconds(pid) - before[pid]) / elapsed, threads))
        return {kind: value / elapsed for kind, value in used.items()}, elapsed

    def read_until(self, deadline):
        """The bot's readings of the canvas alone, at its pace."""
        while time.monotonic() < deadline:
            self.reader.rows(self.page)
            time.sleep(READ_EVERY)

    def start_game(self):
        self.page.type("C")
        self.wait_for("THE ZIGZO GAME")
        rows = self.wait_for(TRAIL)
        heads = [(r, c) for r in FIELD_ROWS for c in FIELD_COLUMNS if at(rows, r, c) == TRAIL]
        return Steering(heads[0])

    def steer_until(self, deadline, state, latencies, turns):
        """Steers by the canvas until `deadline`, timing each turn's key to its frame; a crashed game
        is played out to the title and a new one started."""
        self.page.evaluate("window.addEventListener('keydown', e => { window.benchKeyAt = e.timeStamp; }, true)")
        next_read = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(max(0.0, next_read - time.monotonic()))
            next_read = time.monotonic() + READ_EVERY
            rows = self.reader.rows(self.page)
            if "PRESS SPACE" in rows[4]:
                self.page.type(" ")
                self.back_to_title()
                state["steering"] = self.start_game()
                continue
            key = state["steering"].next_key(rows)
            if not key:
                continue
            before = self.page.evaluate("Module.zigzo.stats.frames")
            self.page.type(key)
            turns.append(key)
            for _ in range(500):
                frames, put, pressed = self.page.evaluate(
                    "[Module.zigzo.stats.frames, Module.zigzo.stats.lastPutMs, window.benchKeyAt]")
                if frames > before and put >= pressed:
                    latencies.append(put - pressed)
                    break
                time.sleep(0.001)

    def back_to_title(self):
        deadline = time.monotonic() + 20
        named = False
        while time.monotonic() < deadline:
            shown = "\n".join(self.reader.rows(self.page))
            if "Please enter your name:" in shown and not named:
                self.page.type("BENCH")
                self.page.press("Enter")
                named = True
            if "High Scores - Levels" in shown:
                self.page.type(" ")
                self.wait_for("Press either C or L")
                return
            time.sleep(0.05)
        raise AssertionError("no tables after the crash")

    def touch(self, kind, x, y, by):
        """One touch of the swipe's finger: by "emulator", a mouse event that the browser's touch
        emulator turns into a touch and hands on at once, as it does a key; by "devtools",
        Input.dispatchTouchEvent, which the browser holds to its next frame before it hands it on."""
        if by == "emulator":
            mouse = {"start": ("mousePressed", 1), "move": ("mouseMoved", 1), "end": ("mouseReleased", 0)}[kind]
            self.page.post("Input.dispatchMouseEvent", {"type": mouse[0], "x": x, "y": y, "button": "left",
                                                        "buttons": mouse[1], "clickCount": 0 if kind == "move" else 1})
        else:
            self.page.send("Input.dispatchTouchEvent", {"type": {"start": "touchStart", "move": "touchMove", "end": "touchEnd"}[kind],
                                                        "touchPoints": [] if kind == "end" else [{"x": x, "y": y}]})

    def swipe_timed(self, key, latencies, by):
        """A swipe in the direction of a steering key, a move each 8 ms (a finger read 120 times a
        second) until it is a key; (the time from the input event that made it a key to the end of
        its frame's putImageData, from the page's handler of that event to the same, the event's
        type)."""
        box = self.page.evaluate("(r => [r.left, r.top, r.width, r.height])(document.getElementById('screen').getBoundingClientRect())")
        x, y = box[0] + box[2] / 2, box[1] + box[3] / 2
        dx, dy = {"Z": (-1, 0), "X": (1, 0), "'": (0, -1), "/": (0, 1)}[key]
        keys = self.page.evaluate("Module.zigzo.stats.keys")
        frames = self.page.evaluate("Module.zigzo.stats.frames")
        self.page.evaluate("window.benchSwipe = null")
        self.touch("start", x, y, by)
        for step in range(1, 5):
            time.sleep(0.008)
            self.touch("move", x + dx * 10 * step, y + dy * 10 * step, by)
            if self.page.evaluate("Module.zigzo.stats.keys") > keys:
                break
        self.touch("end", x + dx * 10 * step, y + dy * 10 * step, by)
        for _ in range(500):
            now, put, swiped = self.page.evaluate(
                "[Module.zigzo.stats.frames, Module.zigzo.stats.lastPutMs, window.benchSwipe]")
            if now > frames and swiped and put >= swiped["handled"]:
                latencies.append((put - swiped["stamp"], put - swiped["handled"], swiped["type"]))
                return
            time.sleep(0.001)

    def swipe(self, key):
        """A swipe as the page's tests make one: 40 CSS pixels in four moves from the screen's middle."""
        box = self.page.evaluate("(r => [r.left, r.top, r.width, r.height])(document.getElementById('screen').getBoundingClientRect())")
        x, y = box[0] + box[2] / 2, box[1] + box[3] / 2
        dx, dy = {"Z": (-1, 0), "X": (1, 0), "'": (0, -1), "/": (0, 1)}[key]
        self.page.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        for step in range(1, 5):
            self.page.send("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": [
                {"x": x + dx * 10 * step, "y": y + dy * 10 * step}]})
        self.page.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def swipe_until(self, deadline, state, turns):
        """In play on the phone: steered by swipes and the cheap reader; after a crash only watching."""
        next_read = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(max(0.0, next_read - time.monotonic()))
            next_read = time.monotonic() + READ_EVERY
            rows = self.rows_from_puts()
            if "PRESS SPACE" in rows[4] or "C R A S H" in "".join(rows) or state.get("crashed"):
                state["crashed"] = True
                continue
            key = state["steering"].next_key(rows)
            if key:
                self.swipe(key)
                turns.append(key)

    def phone(self, seconds, count):
        """The figures of a phone held upright: load, CPU at rest and in play, touch to frame."""
        self.page.send("Emulation.setDeviceMetricsOverride", {"width": 390, "height": 844,
                                                              "deviceScaleFactor": 3, "mobile": True})
        self.page.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        load = self.load_to_title(reload=False)
        time.sleep(3.0)
        title_cpu, _ = self.cpu_over(seconds)
        steering = self.start_game()
        still_cpu, _ = self.cpu_over(seconds)
        # The swipe's key, as the page presses it: the time stamp and type of the input event being
        # handled (the browser's time of the input, as a keydown's), and when the handler ran.
        self.page.evaluate("""(() => {
          const z = Module.zigzo, swipe = z.swipe;
          z.swipe = function () {
            const event = window.event;
            window.benchSwipe = {stamp: event ? event.timeStamp : NaN, handled: performance.now(), type: event ? event.type : "-"};
            return swipe.apply(this, arguments);
          };
        })(), 0""")
        # The emulator's touches start with a tap (which presses nothing): its first touch after
        # it is switched on is not always handed over whole.
        self.page.send("Emulation.setEmitTouchEventsForMouse", {"enabled": True, "configuration": "mobile"})
        box = self.page.evaluate("(r => [r.left, r.top, r.width, r.height])(document.getElementById('screen').getBoundingClientRect())")
        for kind in ("start", "end"):
            self.touch(kind, box[0] + box[2] / 2, box[1] + box[3] / 2, "emulator")
            time.sleep(0.1)
        latencies = {"emulator": [], "devtools": []}
        for by in ("emulator", "devtools"):
            limit = time.monotonic() + 120
            while len(latencies[by]) < count and time.monotonic() < limit:
                rows = self.reader.rows(self.page)
                if "PRESS SPACE" in rows[4]:
                    self.page.type(" ")
                    self.back_to_title()
                    steering = self.start_game()
                    continue
                key = steering.next_key(rows)
                if key:
                    self.swipe_timed(key, latencies[by], by)
                time.sleep(READ_EVERY)
        self.page.send("Emulation.setEmitTouchEventsForMouse", {"enabled": False})
        # In play, last: a fresh game steered by swipes, the canvas read by the cheap reader.
        if "PRESS SPACE" in self.reader.rows(self.page)[4]:
            self.page.type(" ")
            self.back_to_title()
        else:
            self.page.type("a" * 45)  # the head sets off at a key; unsteered, it runs into a wall
            self.wait_for("PRESS SPACE", timeout=60.0)
            self.page.type(" ")
            self.back_to_title()
        state = {"steering": self.start_game()}
        self.watch_puts()
        turns = []
        play_cpu, _ = self.cpu_over(seconds, lambda deadline: self.swipe_until(deadline, state, turns))
        return {"load": load, "title": title_cpu, "still": still_cpu, "play": play_cpu, "turns": len(turns),
                "crashed": bool(state.get("crashed")), "latencies": latencies}

    def watch_puts(self):
        """Starts the cheap reader; the screen as it is now, from one full reading of the canvas."""
        self.page.evaluate(WATCH_PUTS)
        self.page.evaluate("benchRead(), 0")
        self.cells = self.reader.cells(self.page)

    def rows_from_puts(self):
        raw = base64.b64decode(self.page.evaluate("benchRead()"))
        for at in range(0, len(raw), 39):
            cell = raw[at] * 256 + raw[at + 1]
            self.cells[cell] = self.reader.cells_of(raw[at + 2:at + 39])[0]
        return self.reader.rows(self.page, self.cells)

    def play_until(self, deadline, state, turns, keys):
        """In play: steered by the cheap reader; after a crash the bot only watches. `keys` gets
        each key sent, with its time from the start of the round."""
        next_read, start = time.monotonic(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(max(0.0, next_read - time.monotonic()))
            next_read = time.monotonic() + READ_EVERY
            rows = self.rows_from_puts()
            if "PRESS SPACE" in rows[4] or "C R A S H" in "".join(rows) or state.get("crashed"):
                state["crashed"] = True  # the crash's own screen is play too; no full readings
                continue
            key = state["steering"].next_key(rows)
            if key:
                keys.append((time.monotonic() - start, key))
                self.page.type(key)
                turns.append(key)

    def returning_player(self):
        """The page as a player has it after a first visit: its service worker installed with its
        cache filled (it controls the page only once both are done), then the page loaded once
        more through it, and then left to settle."""
        self.load_to_title(reload=False)
        self.page.evaluate("navigator.serviceWorker.ready.then(() => 0)")
        self.wait_until("navigator.serviceWorker.controller", timeout=60.0)
        self.load_to_title(reload=True)
        self.wait_until("navigator.serviceWorker.controller")
        time.sleep(SETTLE)

    def floor_page(self):
        """Replaces the game by the floor page, at the canvas's size on the screen as the game had it."""
        width, height = self.page.evaluate(
            "(c => [getComputedStyle(c).width, getComputedStyle(c).height])(document.getElementById('screen'))")
        css = (HERE.parent / "platform" / "web" / "page.css").read_text()
        self.page.navigate("about:blank")
        time.sleep(1.0)
        self.page.evaluate(BOT_EYES + ", " + FLOOR_PAGE.replace("CSS", json.dumps(css)).replace("WIDTH", json.dumps(width))
                           .replace("HEIGHT", json.dumps(height)))
        self.cells = [(32, 0, 0)] * 1000

    def floor_until(self, deadline, keys):
        """The bot's readings at its pace on the floor page, decoded as in play, and the keys it
        sent the game in play (`keys`, as play_until() gives them) sent here at the same moments of
        the round: the bot's keys cost the browser and the renderer their delivery on both pages."""
        next_read, start, keys = time.monotonic(), time.monotonic(), list(keys)
        while time.monotonic() < deadline:
            time.sleep(max(0.0, next_read - time.monotonic()))
            next_read = time.monotonic() + READ_EVERY
            self.rows_from_puts()
            while keys and keys[0][0] <= time.monotonic() - start:
                self.page.type(keys.pop(0)[1])

    def close(self):
        self.browser.close()


SLOW_4G = {"offline": False, "latency": 562.5, "downloadThroughput": 1474.56 * 1024 / 8,
           "uploadThroughput": 675 * 1024 / 8}
NO_THROTTLE = {"offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1}


def sizes(page_dir, names):
    """(name, bytes, gzip, brotli) of each file, from the forms beside it."""
    rows = []
    for name in names:
        path = page_dir / name
        raw = path.stat().st_size
        packed = [(pathlib.Path(str(path) + suffix).stat().st_size if pathlib.Path(str(path) + suffix).exists() else raw)
                  for suffix in (".gz", ".br")]
        rows.append((name, raw, *packed))
    return rows


# Hides the browser's suspending of WebAssembly from the page before it runs: the page loads its
# Asyncify fallback, as in a browser without it.
NO_PROMISE_INTEGRATION = "delete WebAssembly.Suspending;"


def started_files(page_dir, program="zigzo"):
    """What the page loads to start: the page, its script and style, the program (its data inside):
    the default one (zigzo) or the Asyncify fallback (zigzo-asyncify)."""
    build = next((page_dir / "v").iterdir()).name
    return ["index.html"] + [f"v/{build}/{name}" for name in ("page.js", "page.css", program + ".js", program + ".wasm")]


def first_frame(url, expression, conditions, reloads=0, fallback=False):
    """ms to the first frame on a fresh profile under `conditions`, then on each of `reloads`
    reloads; and the requests of the fresh load. `fallback`: on the page's Asyncify program."""
    profile = tempfile.mkdtemp(prefix="zigzo-web-bench-")
    browser = Browser(profile)
    try:
        page = browser.page()
        if fallback:
            page.send("Page.addScriptToEvaluateOnNewDocument", {"source": NO_PROMISE_INTEGRATION})
        page.send("Network.enable")
        page.send("Network.emulateNetworkConditions", conditions)
        times = []
        for attempt in range(reloads + 1):
            if attempt:
                page.reload()
            else:
                page.navigate(url)
            deadline = time.monotonic() + 60
            while not page.evaluate(f"!!({expression}) && {expression} > 0"):
                if time.monotonic() > deadline:
                    raise AssertionError(f"no first frame at {url}")
                time.sleep(0.01)
            times.append(page.evaluate(expression))
            if not attempt:
                requests = page.evaluate("performance.getEntriesByType('resource').length + 1")
                time.sleep(1.0)  # the service worker, if any, has cached the page
        return times, requests
    finally:
        browser.close()

def in_all(cpu):
    """The renderer, the GPU process and the browser together."""
    return sum(v for kind, v in cpu.items() if kind.split(".")[-1].lower() in ("renderer", "gpu", "browser"))


def play_against_floor(bench, url, rounds, seconds):
    """Interleaved rounds of the game in play and of the floor page, each `seconds` long: a list of
    (game's cpu, floor's cpu) by kind of process, and the turns steered."""
    results, turns, crashes, renderers = [], [], [], []
    bench.returning_player()
    for _ in range(rounds):
        bench.load_to_title(reload=False)
        bench.wait_until("navigator.serviceWorker.controller")
        time.sleep(SETTLE)
        state = {"steering": bench.start_game()}
        bench.watch_puts()
        keys = []
        game, _ = bench.cpu_over(seconds, lambda deadline: bench.play_until(deadline, state, turns, keys))
        game_renderers = bench.renderers
        crashes.append(bool(state.get("crashed")))
        bench.floor_page()
        time.sleep(2.0)
        floor, _ = bench.cpu_over(seconds, lambda deadline: bench.floor_until(deadline, keys))
        results.append((game, floor))
        renderers.append((game_renderers, bench.renderers))
    return results, turns, crashes, renderers


def print_renderers(renderers):
    """Each round's renderer processes: their CPU and their busiest threads."""
    def one(processes):
        return "; ".join(f"{pid} {100 * total:.2f}% (" + ", ".join(
            f"{name} {100 * v:.2f}" for name, v in sorted(threads.items(), key=lambda t: -t[1])[:4] if v > 0.00005) + ")"
            for pid, total, threads in processes)
    for i, (game, floor) in enumerate(renderers, 1):
        print(f"round {i}: the game's renderers: {one(game)}")
        print(f"round {i}: the floor's renderers: {one(floor)}")


def print_play_against_floor(results, turns, crashes, seconds):
    def kinds(cpu):
        return ", ".join(f"{kind.split('.')[-1]} {100 * v:.2f}%" for kind, v in sorted(cpu.items()) if v > 0.00005)

    print(f"| round | Zigzo in play ({seconds:.0f} s), % of one core | floor page | ratio |")
    print("|---|---|---|---|")
    ratios = []
    for i, (game, floor) in enumerate(results, 1):
        ratio = in_all(game) / in_all(floor) if in_all(floor) > 0 else float("inf")
        ratios.append(ratio)
        crashed = " (the game crashed within it)" if crashes[i - 1] else ""
        print(f"| {i}{crashed} | {100 * in_all(game):.2f} ({kinds(game)}) | {100 * in_all(floor):.2f} ({kinds(floor)}) | {ratio:.2f} x |")
    print(f"| median | | | {statistics.median(ratios):.2f} x (target <= 1.3 x) |")
    print(f"({len(turns)} turns steered in all, {sum(crashes)} of {len(results)} games crashed within their round;"
          " in all = renderer + GPU process + browser)")


def print_phone(phone, key_latencies, seconds):
    """The phone's lines of the table, its touch beside the key's figure (key_latencies, in ms)."""
    def pct(value):
        return f"{100 * value:.2f}% of one core"

    print(f"| phone 390 x 844 at 3: load to the title frame, fresh page | {phone['load']:.0f} ms | - | <= 1 s |")
    print(f"| phone: CPU, renderer, title screen ({seconds:.0f} s) | {pct(phone['title'].get('renderer', 0.0))} | - | < 1% |")
    print(f"| phone: CPU, renderer, game standing still ({seconds:.0f} s) | {pct(phone['still'].get('renderer', 0.0))} | - | < 1% |")
    others = ", ".join(f"{kind.split('.')[-1]} {100 * v:.2f}%" for kind, v in sorted(phone["play"].items())
                       if kind != "renderer" and v > 0.00005)
    print(f"| phone: CPU, renderer, in play ({seconds:.0f} s, {phone['turns']} swipes, the bot's cheap reader"
          f"{', crashed within it' if phone['crashed'] else ''}) | {pct(phone['play'].get('renderer', 0.0))} (others: {others}) | - | - |")
    key_median, key_p99 = statistics.median(key_latencies), percentile(key_latencies, 0.99)
    for by, label in (("emulator", "touch (the browser's touch emulator)"),
                      ("devtools", "touch by Input.dispatchTouchEvent (held to the next frame)")):
        timed = phone["latencies"][by]
        if not timed:
            print(f"| phone: {label} to canvas update | no swipe timed | - | - |")
            continue
        touches = [total for total, _, _ in timed]
        handled = [part for _, part, _ in timed]
        kinds = {}
        for _, _, kind in timed:
            kinds[kind] = kinds.get(kind, 0) + 1
        by_kind = ", ".join(f"{n} by {kind}" for kind, n in sorted(kinds.items()))
        target = f"the key's + 2 ms: <= {key_median + 2:.2f} / {key_p99 + 2:.2f}" if by == "emulator" else "-"
        print(f"| phone: {label} to canvas update, median / 99th percentile ({len(touches)} swipes: {by_kind}) | "
              f"{statistics.median(touches):.2f} / {percentile(touches, 0.99):.2f} ms (keys {key_median:.2f} / {key_p99:.2f}) | - | "
              f"{target} |")
        print(f"| phone: of which the page's handler to the frame | {statistics.median(handled):.2f} /"
              f" {percentile(handled, 0.99):.2f} ms | - | - |")


def main():
    url, page_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    quick = "--quick" in sys.argv
    if "--play" in sys.argv:  # only the game in play against the floor page: no minimal page
        seconds = 4.0 if quick else 10.0
        bench = Bench(url, quick)
        try:
            results, turns, crashes, renderers = play_against_floor(bench, url, 1 if quick else 3, seconds)
        finally:
            bench.close()
        print(f"Machine: {machine()}")
        print_play_against_floor(results, turns, crashes, seconds)
        print_renderers(renderers)
        return
    minimal_url, minimal_dir = sys.argv[3], pathlib.Path(sys.argv[4])
    seconds = 3.0 if quick else 10.0
    if "--phone" in sys.argv:  # only the phone's figures, beside the keys' latency of the same run
        bench = Bench(url, quick)
        try:
            bench.load_to_title(reload=False)
            time.sleep(3.0)
            latencies, state = [], {"steering": bench.start_game()}
            limit = time.monotonic() + 120
            while len(latencies) < (20 if quick else 100) and time.monotonic() < limit:
                bench.steer_until(time.monotonic() + 5, state, latencies, [])
            phone = bench.phone(seconds, 20 if quick else 100)
        finally:
            bench.close()
        print(f"Machine: {machine()}; load average {os.getloadavg()[0]:.1f}")
        print("| figure | the game's page | - | target |")
        print("|---|---|---|---|")
        print(f"| key event to canvas update, median / 99th percentile ({len(latencies)} keys) | "
              f"{statistics.median(latencies):.2f} / {percentile(latencies, 0.99):.2f} ms | - | - |")
        print_phone(phone, latencies, seconds)
        return
    files = sizes(page_dir, started_files(page_dir))
    fallback_files = sizes(page_dir, started_files(page_dir, "zigzo-asyncify"))
    # A shared link's page loads the program with the player of links in place of the game.
    link_files = sizes(page_dir, started_files(page_dir, "zigzo-replay"))
    minimal = sizes(minimal_dir, ["index.html", "minimal.js", "minimal.wasm"])
    game_frame = "(window.Module && Module.zigzo && Module.zigzo.stats.firstFrameMs)"
    reloads = 3 if quick else 10
    game_fresh, game_requests = first_frame(url, game_frame, NO_THROTTLE, reloads)
    game_slow, _ = first_frame(url, game_frame, SLOW_4G)
    fallback_fresh, fallback_requests = first_frame(url, game_frame, NO_THROTTLE, reloads, fallback=True)
    fallback_slow, _ = first_frame(url, game_frame, SLOW_4G, fallback=True)
    minimal_fresh, minimal_requests = first_frame(minimal_url, "window.firstFrameMs", NO_THROTTLE, reloads)
    minimal_slow, _ = first_frame(minimal_url, "window.firstFrameMs", SLOW_4G)
    bench = Bench(url, quick)
    try:
        cold = bench.load_to_title(reload=False)
        warm = [bench.load_to_title(reload=True) for _ in range(3 if quick else 10)]
        time.sleep(3.0)  # the page's own start-up work (the wasm compiled by the optimising tier) settles
        title_cpu, _ = bench.cpu_over(seconds)
        steering = bench.start_game()
        sleeps = bench.page.evaluate("Module.zigzo.stats.sleeps")
        still_cpu, still_seconds = bench.cpu_over(seconds)
        still_wakes = (bench.page.evaluate("Module.zigzo.stats.sleeps") - sleeps) / still_seconds
        latencies, turns = [], []
        state = {"steering": steering}
        steer_cpu, _ = bench.cpu_over(seconds, lambda deadline: bench.steer_until(deadline, state, latencies, turns))
        turns_timed = len(turns)
        limit = time.monotonic() + 120
        while len(latencies) < (20 if quick else 100) and time.monotonic() < limit:
            bench.steer_until(time.monotonic() + 5, state, latencies, [])
        # Last, as the renderer takes a while to settle after many readings of the canvas.
        bench.page.type("Z" + "a" * 45)  # a game just started waits for a steering key
        bench.wait_for("PRESS SPACE")
        bench.page.type(" ")
        bench.back_to_title()
        reads_cpu, _ = bench.cpu_over(seconds, bench.read_until)
        # For scale: what Chromium itself spends on a blank page woken as often as a standing game.
        bench.page.navigate("about:blank")
        time.sleep(3.0)
        bench.page.evaluate("(function wake() { setTimeout(wake, 110); })(), 0")
        blank_cpu, _ = bench.cpu_over(seconds)
        phone = bench.phone(seconds, 20 if quick else 100)
    finally:
        bench.close()

    def pct(value):
        return f"{100 * value:.2f}% of one core"

    print(f"Machine: {machine()}; load average {os.getloadavg()[0]:.1f}")
    print("| figure | the game's page | a minimal Emscripten page | target |")
    print("|---|---|---|---|")
    for (name, raw, gz, br), other in zip(files, [minimal[0], None, None, minimal[1], minimal[2], None]):
        mini = f"{other[1] / 1000:.1f} KB, gzip {other[2] / 1000:.1f}, brotli {other[3] / 1000:.1f}" if other else "-"
        print(f"| bytes, {name.split('/')[-1]} | {raw / 1000:.1f} KB, gzip {gz / 1000:.1f}, brotli {br / 1000:.1f} | {mini} | - |")
    print(f"| bytes to start, brotli | {sum(f[3] for f in files) / 1000:.1f} KB | {sum(f[3] for f in minimal) / 1000:.1f} KB | <= 80 KB |")
    print(f"| bytes to start, gzip | {sum(f[2] for f in files) / 1000:.1f} KB | {sum(f[2] for f in minimal) / 1000:.1f} KB | - |")
    for name, raw, gz, br in fallback_files[3:]:
        print(f"| the Asyncify fallback: bytes, {name.split('/')[-1]} | {raw / 1000:.1f} KB, gzip {gz / 1000:.1f}, brotli {br / 1000:.1f} | - | - |")
    print(f"| the Asyncify fallback: bytes to start, brotli / gzip | {sum(f[3] for f in fallback_files) / 1000:.1f} / "
          f"{sum(f[2] for f in fallback_files) / 1000:.1f} KB | - | - |")
    print(f"| a shared link (#replay=): bytes to start, brotli / gzip (the player of links) | "
          f"{sum(f[3] for f in link_files) / 1000:.1f} / {sum(f[2] for f in link_files) / 1000:.1f} KB | - | - |")
    print(f"| requests to start | {game_requests} (the fallback {fallback_requests}) | {minimal_requests} | - |")
    print(f"| first frame, fresh profile | {game_fresh[0]:.0f} ms (the fallback {fallback_fresh[0]:.0f}) | {minimal_fresh[0]:.0f} ms | <= 1 s |")
    print(f"| first frame, reload (median of {reloads}) | {statistics.median(game_fresh[1:]):.0f} ms "
          f"(the fallback {statistics.median(fallback_fresh[1:]):.0f}) | {statistics.median(minimal_fresh[1:]):.0f} ms | <= 1 s |")
    print(f"| first frame, fresh on slow 4G | {game_slow[0]:.0f} ms (the fallback {fallback_slow[0]:.0f}) | "
          f"{minimal_slow[0]:.0f} ms | <= 1 s |")
    print(f"| load to the title frame, fresh profile (the run below) | {cold:.0f} ms | - | <= 1 s |")
    print(f"| load to the title frame, reload (median of {len(warm)}) | {statistics.median(warm):.0f} ms | - | <= 1 s |")
    for label, cpu in [("title screen", title_cpu), ("game standing still", still_cpu),
                       (f"steering ({turns_timed} turns, bot reading the canvas every {READ_EVERY * 1000:.0f} ms)", steer_cpu),
                       ("the bot's readings alone, on the title", reads_cpu),
                       ("for scale: a blank page with a 110 ms timer", blank_cpu)]:
        others = ", ".join(f"{kind.split('.')[-1]} {100 * v:.2f}%" for kind, v in sorted(cpu.items())
                           if kind != "renderer" and v > 0.00005)
        target = "< 1%" if "still" in label or "title screen" in label else "-"
        print(f"| CPU, renderer, {label} ({seconds:.0f} s) | {pct(cpu.get('renderer', 0.0))} (others: {others}) | - | {target} |")
    print(f"| wakes of the game, standing still | {still_wakes:.1f}/s | - | - |")
    latencies.sort()
    print(f"| key event to canvas update, median ({len(latencies)} keys) | {statistics.median(latencies):.2f} ms | - | - |")
    print(f"| key event to canvas update, 99th percentile | {latencies[int(0.99 * (len(latencies) - 1))]:.2f} ms | - | - |")
    print_phone(phone, latencies, seconds)

if __name__ == "__main__":
    main()
