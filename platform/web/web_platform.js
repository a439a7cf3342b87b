// The page's side of the web backend (web_platform.cpp), put before the generated code: the canvas,
// the keyboard, the sleep that a key cuts short and the end of the game (the score file's storage
// is web_storage.js's). The page (index.html) provides a canvas with the id "screen" and an element with the
// id "ended" holding a text element "ended-text" and a button "restart".
Module.zigzo = (function () {
  var zigzo = {
    running: false,
    canvas: null,
    context: null,
    pendingWake: null,
    // Figures for the tests and the benchmark: frames put, when the first and the last were put
    // (performance.now(), from the start of the page's navigation), when the last key was taken,
    // how often the game went to sleep.
    stats: { frames: 0, firstFrameMs: -1, lastPutMs: -1, lastKeyMs: -1, keys: 0, sleeps: 0 }
  };

  zigzo.put = function (pixels, x, y, width, height) {
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    zigzo.context.putImageData(new ImageData(bytes, width, height), x, y);
    var now = performance.now();
    if (zigzo.stats.frames === 0) zigzo.stats.firstFrameMs = now;
    zigzo.stats.frames++;
    zigzo.stats.lastPutMs = now;
  };

  // The screen's characters as text, whenever they change (not its colours or its blinking): the
  // page mirrors them for assistive technology (page.js).
  zigzo.text = function (text) {
    window.dispatchEvent(new CustomEvent("zigzo-screen-text", { detail: text }));
  };

  zigzo.clear = function () {
    zigzo.context.fillStyle = "#000";
    zigzo.context.fillRect(0, 0, zigzo.canvas.width, zigzo.canvas.height);
  };

  // Resolves after `ms` milliseconds, or at once when a key is taken meanwhile.
  zigzo.sleep = function (ms) {
    zigzo.stats.sleeps++;
    return new Promise(function (resolve) {
      var timer = setTimeout(wake, ms);
      function wake() {
        clearTimeout(timer);
        zigzo.pendingWake = null;
        resolve();
      }
      zigzo.pendingWake = wake;
    });
  };

  function onKeyDown(event) {
    if (!zigzo.running) return;
    // Keys typed into the page's own controls (the restart button) are theirs.
    var target = event.target;
    if (target !== zigzo.canvas && target !== document.body && target !== document.documentElement) return;
    var key = String(event.key || "").slice(0, 32);
    var code = String(event.code || "").slice(0, 32);
    var modifiers = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.metaKey ? 4 : 0) |
                    (event.getModifierState && event.getModifierState("AltGraph") ? 8 : 0) |
                    (event.isComposing ? 16 : 0);
    var top = stackSave();
    var keyBytes = stackAlloc(lengthBytesUTF8(key) + 1);
    stringToUTF8(key, keyBytes, lengthBytesUTF8(key) + 1);
    var codeBytes = stackAlloc(lengthBytesUTF8(code) + 1);
    stringToUTF8(code, codeBytes, lengthBytesUTF8(code) + 1);
    var taken = _zigzo_web_key(keyBytes, codeBytes, modifiers);
    stackRestore(top);
    if (!taken) return;
    event.preventDefault();
    tookKey();
  }

  function tookKey() {
    zigzo.stats.keys++;
    zigzo.stats.lastKeyMs = performance.now();
    if (zigzo.pendingWake) zigzo.pendingWake();
  }

  // The keys of the page's touch screen and gamepad (page.js): an on-screen key by its name ("C",
  // "Space", ...), a swipe by its number (0 left, 1 right, 2 up, 3 down), a gamepad's button by its
  // index in the standard mapping and its left stick where it stands, a character typed into the
  // page's text input. The backend's tables and its stick rule decide what each gives; true when the
  // game took it.
  function withText(text, take) {
    text = String(text).slice(0, 32);
    var top = stackSave();
    var bytes = stackAlloc(lengthBytesUTF8(text) + 1);
    stringToUTF8(text, bytes, lengthBytesUTF8(text) + 1);
    var taken = take(bytes);
    stackRestore(top);
    return taken;
  }
  function deviceKey(taken) {
    if (!taken) return false;
    tookKey();
    return true;
  }
  zigzo.onScreenKey = function (name) {
    return zigzo.running && deviceKey(withText(name, _zigzo_web_on_screen_key));
  };
  zigzo.swipe = function (direction) {
    return zigzo.running && deviceKey(_zigzo_web_swipe(direction | 0));
  };
  zigzo.padButton = function (index) {
    return zigzo.running && deviceKey(_zigzo_web_pad_button(index | 0));
  };
  zigzo.padStick = function (pad, across, down) {
    return zigzo.running && deviceKey(_zigzo_web_pad_stick(pad | 0, +across || 0, +down || 0));
  };
  zigzo.typed = function (character) {
    return zigzo.running && deviceKey(withText(character, _zigzo_web_typed));
  };

  // ---- a hidden tab ----
  // While the tab is hidden the game's clock stands still and no key reaches it (web_platform.cpp):
  // hiddenMs is the time it has been hidden, the spell now included; showing it wakes the game.
  var hiddenSince = document.hidden ? performance.now() : -1, hiddenBefore = 0;
  zigzo.hidden = function () { return hiddenSince >= 0; };
  zigzo.hiddenMs = function () {
    return hiddenBefore + (hiddenSince >= 0 ? performance.now() - hiddenSince : 0);
  };
  document.addEventListener("visibilitychange", function () {
    if (document.hidden && hiddenSince < 0) {
      hiddenSince = performance.now();
    } else if (!document.hidden && hiddenSince >= 0) {
      hiddenBefore += performance.now() - hiddenSince;
      hiddenSince = -1;
      if (zigzo.pendingWake) zigzo.pendingWake();
    }
  });

  zigzo.start = function () {
    zigzo.canvas = document.getElementById("screen");
    zigzo.context = zigzo.canvas.getContext("2d", { alpha: false });
    zigzo.clear();
    zigzo.running = true;
    window.addEventListener("keydown", onKeyDown);
    // In another site's frame the host page keeps its keyboard until the player clicks the game.
    if (window.self === window.top) zigzo.canvas.focus();
  };

  // The program has ended: the page says so and offers a fresh start.
  zigzo.ended = function (text) {
    zigzo.running = false;
    window.removeEventListener("keydown", onKeyDown);
    var ended = document.getElementById("ended");
    document.getElementById("ended-text").textContent = text;
    ended.hidden = false;
    var restart = document.getElementById("restart");
    restart.onclick = function () { location.reload(); };
    restart.focus();
  };

  // The fragment of a #replay= link as it stands, escapes and all (the program undoes them and says
  // what is wrong with a damaged one, as it does for a link saved in a file), or null when the page
  // was opened without one.
  zigzo.replayLink = function () {
    var prefix = "#replay=";
    if (location.hash.slice(0, prefix.length) !== prefix) return null;
    return location.hash;
  };

  // A game has ended (its crash sequence over, and again once its tables have gone): its recording
  // so far is what the Share button links to (page.js).
  zigzo.recorded = function (text) {
    zigzo.recording = text;
    document.getElementById("share").hidden = false;
    window.dispatchEvent(new Event("zigzo-game-ended"));
  };

  // A replay plays: its status line and its buttons under the screen (page.js presses them).
  zigzo.replayStarted = function () {
    document.getElementById("replay").hidden = false;
  };
  // The replay's status line; `spoken`, where not null, what the text mirror is to say of it now
  // (web_text.h: not its clock; page.js says it as it says the screen's changes).
  zigzo.status = function (line, spoken) {
    document.getElementById("replay-status").textContent = line;
    if (spoken !== null) window.dispatchEvent(new CustomEvent("zigzo-replay-status", { detail: spoken }));
    // The pause button says what it does next. Its text is changed only when that changes: a click
    // whose button had its text replaced between the press and the release would be lost.
    var label = / paused( |$)/.test(line) ? "Play" : "Pause";
    var pause = document.querySelector("#replay-controls [data-viewer=pause]");
    if (pause && pause.textContent !== label) {
      pause.textContent = label;
      pause.setAttribute("aria-label", label);
    }
  };
  // A button of the replay's viewer, by its name (web_keys.h); true when the replay took it.
  zigzo.viewerKey = function (name) {
    return zigzo.running && deviceKey(withText(name, _zigzo_web_viewer_key));
  };

  // The replay of a shared link has ended: the page says how, and its button loads the page afresh
  // without the link, for a game of one's own.
  zigzo.replayEnded = function (text) {
    document.getElementById("replay").hidden = true;
    zigzo.ended(text);
    var restart = document.getElementById("restart");
    restart.textContent = "Play a game of your own";
    restart.onclick = function () { location.assign(location.href.split("#")[0]); };
  };

  return zigzo;
})();
