"""Headless Chromium driven over the DevTools protocol, Python standard library only.

The protocol runs over a pair of pipes (--remote-debugging-pipe: the browser reads commands on its
fd 3 and writes answers and events on its fd 4, each message JSON ended by a NUL byte), so no
websocket client is needed. Browser(profile) starts a fresh browser on its own profile folder; page()
attaches to its first tab.
"""
import json
import os
import queue
import shutil
import subprocess
import threading
import time

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"


class ProtocolError(RuntimeError):
    pass


class Browser:
    def __init__(self, profile, extra_args=()):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        args = [CHROMIUM, "--headless", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-extensions", "--mute-audio", "--disable-dev-shm-usage", f"--user-data-dir={profile}",
                "--remote-debugging-pipe", *extra_args, "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root

        def onto_3_and_4():
            high_r, high_w = os.dup(to_browser_r), os.dup(from_browser_w)  # out of the way first
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)

        # Chromium keeps crash reports and caches under HOME's config and cache folders whatever
        # the profile: inside the profile too, so that nothing is left behind.
        env = dict(os.environ, HOME=profile, XDG_CONFIG_HOME=os.path.join(profile, "config"),
                   XDG_CACHE_HOME=os.path.join(profile, "cache"))
        self.process = subprocess.Popen(args, preexec_fn=onto_3_and_4, pass_fds=(3, 4), env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._answers = {}
        self._events = queue.Queue()
        self._lock = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self._lock:
                    self._answers[None] = "closed"
                    self._lock.notify_all()
                return
            buffer += chunk
            while b"\0" in buffer:
                raw, buffer = buffer.split(b"\0", 1)
                message = json.loads(raw)
                if "id" in message:
                    with self._lock:
                        self._answers[message["id"]] = message
                        self._lock.notify_all()
                else:
                    self._events.put(message)

    def send(self, method, params=None, session=None, timeout=30.0):
        with self._lock:
            self._next_id += 1
            number = self._next_id
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while number not in self._answers:
                if None in self._answers:
                    raise ProtocolError(f"the browser closed during {method}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ProtocolError(f"no answer to {method} in {timeout} s")
                self._lock.wait(left)
            answer = self._answers.pop(number)
        if "error" in answer:
            raise ProtocolError(f"{method}: {answer['error']}")
        return answer.get("result", {})

    def event(self, method, session=None, timeout=10.0):
        """The next event `method` of the session (events of other kinds before it are dropped)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProtocolError(f"no {method} in {timeout} s")
            try:
                message = self._events.get(timeout=left)
            except queue.Empty:
                continue
            if message.get("method") == method and (session is None or message.get("sessionId") == session):
                return message.get("params", {})

    def post(self, method, params=None, session=None):
        """Sends a command without waiting for its answer (a mouse event that the browser's touch
        emulator turns into touches is never answered)."""
        with self._lock:
            self._next_id += 1
            message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")

    def page(self):
        targets = self.send("Target.getTargets")["targetInfos"]
        tab = next(t for t in targets if t["type"] == "page")
        session = self.send("Target.attachToTarget", {"targetId": tab["targetId"], "flatten": True})["sessionId"]
        return Page(self, session, tab["targetId"])

    def new_page(self, url="about:blank", window=False):
        """A second tab of the same profile (its storage and locks shared with the first), in front
        of the first (which is then hidden) or in a window of its own."""
        target = self.send("Target.createTarget", {"url": url, "newWindow": window})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, session, target)

    def close(self):
        try:
            self.send("Browser.close", timeout=5.0)
        except ProtocolError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass


class Page:
    def __init__(self, browser, session, target):
        self.browser = browser
        self.session = session
        self.target = target
        self.send("Page.enable")
        self.send("Runtime.enable")

    def send(self, method, params=None, timeout=30.0):
        return self.browser.send(method, params, self.session, timeout)

    def post(self, method, params=None):
        self.browser.post(method, params, self.session)

    def evaluate(self, expression, timeout=30.0):
        """The value of a JavaScript expression in the page (promises awaited)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression[:60]}...: {result['exceptionDetails']}")
        return result["result"].get("value")

    def close(self):
        """Closes the tab as the player would: its pagehide runs, then it is gone."""
        self.browser.send("Target.closeTarget", {"targetId": self.target})

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def reload(self):
        self.send("Page.reload", {"ignoreCache": False})

    def key(self, key, code, text="", virtual=0, modifiers=0):
        """One key press as the keyboard sends it: keydown (with its character) and keyup."""
        common = {"key": key, "code": code, "windowsVirtualKeyCode": virtual, "modifiers": modifiers}
        self.send("Input.dispatchKeyEvent", {"type": "keyDown" if text else "rawKeyDown", "text": text, **common})
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", **common})

    def type(self, text):
        for character in text:
            self.key(character, key_code_of(character), character, virtual_key_of(character))

    def press(self, name):
        """A named key: Enter, Escape, Backspace, ArrowLeft, ..."""
        text, virtual = {"Enter": ("\r", 13), "Escape": ("", 27), "Backspace": ("", 8), "Tab": ("", 9),
                         "ArrowLeft": ("", 37), "ArrowUp": ("", 38), "ArrowRight": ("", 39),
                         "ArrowDown": ("", 40), "F5": ("", 116)}[name]
        self.key(name, name, text, virtual)


def key_code_of(character):
    """event.code of a character on a US keyboard."""
    if character.isalpha() and character.isascii():
        return "Key" + character.upper()
    if character.isdigit():
        return "Digit" + character
    return {" ": "Space", "'": "Quote", "/": "Slash", ".": "Period", ",": "Comma", "-": "Minus"}.get(character, "")


def virtual_key_of(character):
    if character.isalpha() and character.isascii():
        return ord(character.upper())
    if character.isdigit() or character == " ":
        return ord(character)
    return {"'": 222, "/": 191, ".": 190, ",": 188, "-": 189}.get(character, 0)
