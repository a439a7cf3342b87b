// The page around the game (index.html): the screen's size, its focus, the keys of a touch screen
// and a gamepad, the Caps Lock note, full screen, the program's own faults, and the program itself,
// loaded only when the page came over http(s). Kept out of index.html so that the page can be
// served with a Content-Security-Policy that allows no inline script.
(function () {
"use strict";

var canvas = document.getElementById("screen");

// ---- the screen's size ----
// The screen fills the room the visible viewport leaves beside and below the on-screen keys: drawn
// dot for dot (image-rendering: pixelated, page.css), so at a scale between two whole numbers of
// device pixels its dots are n and n + 1 device pixels, never a blend of two colours. The largest
// whole number of device pixels per dot is taken instead where it fills at least WholeShare of that
// (the crispest screen, for little room). The lines under the screen stay in view where that leaves
// the screen LinesShare of its size at least; else they come under it, a scroll away (a phone on
// its side). Browser zoom shrinks the viewport in CSS pixels and the screen is sized on them, so it
// scales with the text until it fills the window. Below MinWidth CSS pixels across (rows of 7.5 px)
// the text could not be read: the page says so instead of drawing it.
var WholeShare = 0.85;
var LinesShare = 0.75;
var MinWidth = 300;
function screenRoom() {
  var view = window.visualViewport;
  var width = view ? view.width : window.innerWidth;
  var height = view ? view.height : window.innerHeight;
  // What the rest of the page takes, measured with the screen out of the way.
  canvas.style.width = "0px";
  canvas.style.height = "0px";
  var page = document.getElementById("page");
  var style = getComputedStyle(page);
  var padX = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
  var padY = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
  var stage = document.getElementById("stage");
  var lines = 0;
  for (var child = page.firstElementChild; child; child = child.nextElementSibling)
    if (child !== stage && getComputedStyle(child).position !== "fixed") lines += child.offsetHeight;
  var stageStyle = getComputedStyle(stage);
  var gap = parseFloat(stageStyle.rowGap) || 0;
  var beside = 0, below = 0;
  ["keys-left", "keys-right"].forEach(function (id) {
    var keys = document.getElementById(id);
    if (!keys.offsetWidth && !keys.offsetHeight) return;
    if (stageStyle.gridTemplateAreas.indexOf("left screen right") >= 0) {
      beside += keys.offsetWidth + gap;
    } else {
      below += keys.offsetHeight + gap;
    }
  });
  return { width: Math.max(1, width - padX - beside), height: Math.max(1, height - padY - below),
           lines: lines };
}
// The screen's size in device pixels for a room (CSS pixels) at a device pixel ratio, the lines
// under it in view or not; null where it would be too small to read.
function screenSize(room, ratio) {
  function sized(height) {
    var scale = Math.min(room.width / 640, height / 400) * ratio; // device pixels per dot
    var whole = Math.floor(scale);
    if (whole >= 1 && whole >= WholeShare * scale) scale = whole;
    return { width: Math.floor(640 * scale + 1e-6), height: Math.floor(400 * scale + 1e-6) };
  }
  var alone = sized(room.height), withLines = sized(room.height - room.lines);
  var size = withLines.width >= LinesShare * alone.width ? withLines : alone;
  return size.width / ratio < MinWidth ? null : size;
}
function fitScreen() {
  // The page's scroll is kept: measured without the screen the page is shorter for a moment, which
  // would scroll it back to the top under the player's finger (the lines under the screen, the
  // replay's buttons, lie a scroll away where the screen takes the window's height).
  var scrollers = [document.body, document.documentElement];
  var scrolled = scrollers.map(function (element) { return element.scrollTop; });
  var ratio = window.devicePixelRatio || 1;
  var size = screenSize(screenRoom(), ratio);
  document.getElementById("small").hidden = size !== null;
  document.documentElement.classList.toggle("too-small", size === null);
  if (size !== null) {
    canvas.style.width = size.width / ratio + "px";
    canvas.style.height = size.height / ratio + "px";
  } // else the screen stays at no size (page.css hides it)
  scrollers.forEach(function (element, at) {
    if (element.scrollTop !== scrolled[at]) element.scrollTop = scrolled[at];
  });
}
window.addEventListener("resize", fitScreen);
window.addEventListener("orientationchange", fitScreen);
document.addEventListener("fullscreenchange", fitScreen);
if (window.visualViewport) window.visualViewport.addEventListener("resize", fitScreen);
// The lines under the screen change (a note, the end): the screen makes room for them.
if (window.ResizeObserver) new ResizeObserver(function () { fitScreen(); }).observe(document.getElementById("below"));
fitScreen();
document.documentElement.classList.add("fitted"); // the page is shown now (page.css)
canvas.addEventListener("mousedown", function (event) {
  event.currentTarget.focus();
});

// The game's side of the page's keys (web_platform.js): nothing until the program has started.
function game() {
  return window.Module && Module.zigzo && Module.zigzo.running ? Module.zigzo : null;
}

// ---- touch ----
// A swipe on the screen steers: each stretch of SwipePx one way is one key (the finger may turn and
// go on). A tap presses nothing; only the first finger counts; a touch that starts on a key or
// elsewhere on the page never steers.
//
// The finger's moves come twice: as pointerrawupdate, handed over the moment the browser has them,
// and as touchmove, which the browser holds back to its next frame. The swipe steers by the first
// while they come (a key pressed up to a frame sooner), and by touchmove where they never do (a page
// not served over https or from this machine, a browser without them); a finger steered by its raw
// moves ignores its touchmoves, which only repeat where it has been.
var SwipePx = 24;
var swipe = null; // the finger that steers: {id of its touch, pointer: its pointerId, x, y, raw}
var landed = {};  // pointerId -> [clientX, clientY] of the fingers down on the screen
function touchOf(event) {
  for (var i = 0; swipe && i < event.changedTouches.length; i++)
    if (event.changedTouches[i].identifier === swipe.id) return event.changedTouches[i];
  return null;
}
// A finger's pointer and its touch are told apart by their own numbers; they are matched by where
// they came down, whichever of pointerdown and touchstart comes first.
function pointerAt(x, y) {
  for (var pointer in landed)
    if (landed[pointer][0] === x && landed[pointer][1] === y) return Number(pointer);
  return null;
}
function steer(x, y) {
  var dx = x - swipe.x, dy = y - swipe.y;
  if (Math.max(Math.abs(dx), Math.abs(dy)) < SwipePx) return;
  // 0 left, 1 right, 2 up, 3 down
  var direction = Math.abs(dx) >= Math.abs(dy) ? (dx < 0 ? 0 : 1) : (dy < 0 ? 2 : 3);
  swipe.x = x;
  swipe.y = y;
  var zigzo = game();
  if (zigzo) zigzo.swipe(direction);
}
canvas.addEventListener("touchstart", function (event) {
  event.preventDefault(); // no zoom, no scroll, no mouse events after it
  if (swipe === null) {
    var touch = event.changedTouches[0];
    swipe = { id: touch.identifier, pointer: pointerAt(touch.clientX, touch.clientY),
              x: touch.clientX, y: touch.clientY, raw: false };
  }
}, { passive: false });
canvas.addEventListener("touchmove", function (event) {
  event.preventDefault();
  var touch = touchOf(event);
  if (touch && !swipe.raw) steer(touch.clientX, touch.clientY);
}, { passive: false });
function touchEnded(event) {
  if (touchOf(event)) swipe = null;
  if (event.touches.length === 0) landed = {};
}
canvas.addEventListener("touchend", touchEnded);
canvas.addEventListener("touchcancel", touchEnded);
canvas.addEventListener("pointerdown", function (event) {
  if (event.pointerType !== "touch") return;
  landed[event.pointerId] = [event.clientX, event.clientY];
  if (swipe && swipe.pointer === null && swipe.x === event.clientX && swipe.y === event.clientY && !swipe.raw)
    swipe.pointer = event.pointerId;
});
canvas.addEventListener("pointerrawupdate", function (event) {
  if (!swipe || event.pointerId !== swipe.pointer) return;
  swipe.raw = true;
  steer(event.clientX, event.clientY);
});
function pointerEnded(event) {
  delete landed[event.pointerId];
}
canvas.addEventListener("pointerup", pointerEnded);
canvas.addEventListener("pointercancel", pointerEnded);

// The on-screen keys press the key they name; they never take the focus from the screen or from the
// name being typed.
var typing = document.getElementById("typing");
Array.prototype.forEach.call(document.querySelectorAll(".keys button"), function (button) {
  button.addEventListener("mousedown", function (event) { event.preventDefault(); });
  button.addEventListener("click", function () {
    if (button.id === "keyboard") {
      typing.value = "";
      typed = "";
      typing.focus();
      return;
    }
    var zigzo = game();
    if (zigzo) zigzo.onScreenKey(button.getAttribute("data-key"));
  });
});

// The replay's buttons (shown only while a replay plays) press the viewer's keys. A pointer's press
// leaves the focus where it was (the screen keeps the keyboard); Tab reaches them, and Space or Enter
// on one presses it. Keys toggles the keys shown (K on the keyboard too).
var keysButton = document.querySelector("#replay-controls [data-viewer=keys]");
function toggleKeysShown() {
  keysButton.setAttribute("aria-pressed", keysButton.getAttribute("aria-pressed") === "true" ? "false" : "true");
}
Array.prototype.forEach.call(document.querySelectorAll("#replay-controls button"), function (button) {
  button.addEventListener("mousedown", function (event) { event.preventDefault(); });
  button.addEventListener("click", function () {
    var zigzo = game();
    if (zigzo && zigzo.viewerKey(button.getAttribute("data-viewer")) && button === keysButton) toggleKeysShown();
  });
});
window.addEventListener("keydown", function (event) {
  if (document.getElementById("replay").hidden || !game() || event.ctrlKey || event.altKey || event.metaKey) return;
  if (event.target !== canvas && event.target !== document.body && event.target !== document.documentElement) return;
  if (event.key === "k" || event.key === "K") toggleKeysShown();
}, true);

// The phone's own keyboard types into the hidden text field: every character that appears in it is a
// key press, case as typed, and every one that goes a Backspace (a word its keyboard corrects is
// taken back and typed again, as the game's line editor would see it). Enter ends the name.
var typed = "";
typing.addEventListener("input", function () {
  var now = typing.value;
  var same = 0;
  while (same < now.length && same < typed.length && now[same] === typed[same]) same++;
  var zigzo = game();
  if (zigzo) {
    for (var i = Array.from(typed.slice(same)).length; i > 0; i--) zigzo.onScreenKey("Backspace");
    Array.from(now.slice(same)).forEach(function (character) { zigzo.typed(character); });
  }
  typed = now;
  if (typed.length > 256) typing.value = typed = "";
});
typing.addEventListener("keydown", function (event) {
  var zigzo = game();
  if (event.key === "Enter") {
    event.preventDefault();
    if (zigzo) zigzo.onScreenKey("Enter");
    typing.value = typed = "";
    typing.blur();
    canvas.focus({ preventScroll: true });
  } else if (event.key === "Backspace" && typing.value === "") {
    // Nothing in the field to take back: the key itself reaches the game.
    event.preventDefault();
    if (zigzo) zigzo.onScreenKey("Backspace");
  }
});

// ---- gamepads ----
// Read once a frame while a gamepad is connected, never else. Each button's press is handed to the
// game by its index in the standard mapping, and the left stick (its axes 0 and 1) where it stands;
// the backend's table decides the key, and its stick rule when the stick presses one (the window's
// rule). window.zigzoGamepads.source stands in for navigator.getGamepads in the page's tests.
var gamepads = {
  source: function () { return navigator.getGamepads ? navigator.getGamepads() : []; },
  held: {},       // pad index -> {button index: true} as last read
  polling: false,
  listening: false // for a pad to connect (listenForGamepads)
};
window.zigzoGamepads = gamepads;
function pressedOf(pad) {
  var pressed = {};
  for (var i = 0; i < pad.buttons.length; i++)
    if (pad.buttons[i] && pad.buttons[i].pressed) pressed[i] = true;
  return pressed;
}
function pollGamepads() {
  var list = Array.prototype.slice.call(gamepads.source() || []);
  var any = false, held = {};
  var zigzo = game();
  list.forEach(function (pad, at) {
    if (!pad || !pad.connected || pad.mapping !== "standard") return;
    any = true;
    var key = pad.index !== undefined ? pad.index : at;
    var before = gamepads.held[key] || {}, now = pressedOf(pad);
    Object.keys(now).forEach(function (button) {
      if (!before[button] && zigzo) zigzo.padButton(Number(button));
    });
    if (zigzo) zigzo.padStick(key, pad.axes[0] || 0, pad.axes[1] || 0);
    held[key] = now;
  });
  // A pad gone lets its stick go.
  Object.keys(gamepads.held).forEach(function (key) {
    if (!held[key] && zigzo) zigzo.padStick(Number(key), 0, 0);
  });
  gamepads.held = held;
  gamepads.polling = any;
  document.documentElement.classList.toggle("gamepad", any); // the help line says how a name is chosen
  if (any) requestAnimationFrame(pollGamepads);
}
function onGamepadConnected() {
  if (!gamepads.polling) {
    gamepads.polling = true;
    requestAnimationFrame(pollGamepads);
  }
}
// The browser reads the gamepads for as long as a page listens for one to connect (in Chromium some
// 2 % of a core), so the page listens only while a pad may be picked up to play: from the start, and
// again when a game has ended, until the player goes on by keyboard or touch with no pad there. A
// pad picked up during a game played by keyboard is noticed once that game has ended.
function listenForGamepads(on) {
  if (on === gamepads.listening) return;
  gamepads.listening = on;
  if (on) window.addEventListener("gamepadconnected", onGamepadConnected);
  else window.removeEventListener("gamepadconnected", onGamepadConnected);
}
function playedWithoutGamepad() {
  if (!gamepads.polling) listenForGamepads(false);
}
listenForGamepads(true);
window.addEventListener("keydown", playedWithoutGamepad, true);
window.addEventListener("pointerdown", playedWithoutGamepad, true);
window.addEventListener("zigzo-game-ended", function () { listenForGamepads(true); });

// ---- Caps Lock ----
// The steering keys are upper case: a lower-case one, or one typed with Caps Lock off, brings up a
// note beside the screen (the game itself only sees the key, as always).
var caps = document.getElementById("caps");
window.addEventListener("keydown", function (event) {
  if (!game() || event.ctrlKey || event.altKey || event.metaKey) return;
  if (event.target !== canvas && event.target !== document.body && event.target !== document.documentElement) return;
  var key = event.key;
  if (["z", "x", "Z", "X", "'", "/"].indexOf(key) < 0) {
    capsNoteForIgnored(event);
    return;
  }
  var capsOff = key === "z" || key === "x" ||
                (event.getModifierState ? !event.getModifierState("CapsLock") : false);
  if (capsOff) caps.textContent = SteeringNote;
  if (caps.hidden === capsOff) caps.hidden = !capsOff;
}, true);
// Any other lower-case letter brings up the note too: the game answers its keys in upper case only
// (c at the title does nothing; a name takes either case).
var SteeringNote = caps.textContent;
var MenuNote = "Caps Lock is off: the game's keys are upper case (C, L and Q at the menu; Z X ' / steer)";
function capsNoteForIgnored(event) {
  if (!/^[a-z]$/.test(event.key)) return;
  caps.textContent = MenuNote;
  caps.hidden = false;
}

// ---- full screen ----
var fullscreen = document.getElementById("fullscreen");
if (!document.fullscreenEnabled) fullscreen.hidden = true;
fullscreen.addEventListener("click", function () {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(function () {});
  } else {
    document.documentElement.requestFullscreen().catch(function () {});
  }
  canvas.focus({ preventScroll: true });
});

// ---- sharing a game ----
// After a game, Share copies a link to it: the page's address with the session's recording in its
// fragment (the header line's escapes by encodeURIComponent, the base64url body as it stands). Where
// the browser will not let the page write the clipboard, the link shows in a field to copy by hand.
var shareLink = document.getElementById("share-link");
var shareNote = document.getElementById("share-note");
var ClipboardWait = 1500; // ms
function showLink(link) {
  shareLink.value = link;
  shareLink.hidden = false;
  shareNote.textContent = "Copy this link to share the game:";
  shareLink.focus();
  shareLink.select();
}
document.getElementById("share-button").addEventListener("click", function () {
  var text = window.Module && Module.zigzo && Module.zigzo.recording;
  if (!text) return;
  var link = location.href.split("#")[0] + "#replay=" + encodeURIComponent(text.replace(/\n+$/, ""));
  var copied = navigator.clipboard && navigator.clipboard.writeText ? navigator.clipboard.writeText(link)
                                                                    : Promise.reject(new Error("no clipboard"));
  // A browser may hold the answer back (a prompt the player never sees, a window without focus):
  // after ClipboardWait the link shows to copy by hand, and a late yes still says so.
  var waiting = setTimeout(function () { showLink(link); }, ClipboardWait);
  copied.then(function () {
    clearTimeout(waiting);
    shareLink.hidden = true;
    shareNote.textContent = "The link to this game is on the clipboard.";
    if (game()) canvas.focus({ preventScroll: true });
  }, function () {
    clearTimeout(waiting);
    showLink(link);
  });
});

// ---- where the page is hosted ----
// What keeps the game from running where the page was opened, for the player (or the host) to
// mend; "" where nothing does.
function hostRefuses() {
  if (location.protocol === "file:")
    return "Zigzo must be served over http, not opened as a file: serve this folder with any web " +
           "server (for example, run python3 -m http.server in it and open http://localhost:8000/).";
  if (self.origin === "null")
    return "Zigzo cannot run in this frame: the site showing it must allow it scripts and its own " +
           "origin (sandbox=\"allow-scripts allow-same-origin\"), or link to the game instead.";
  return "";
}
// In another site's frame the game takes the keyboard only when the player clicks or taps it
// (web_platform.js leaves the focus where it is there).
function focusOnTouch() {
  canvas.addEventListener("touchstart", function () { canvas.focus({ preventScroll: true }); });
}
focusOnTouch();
// The folder's address without its slash is outside the worker's reach: a new worker asks for it
// once, so that the browser keeps the host's redirect to the slash for when there is no network.
function keepRedirect(registration) {
  var folder = location.pathname.replace(/\/(index\.html)?$/, "");
  if (registration.installing && folder !== "")
    fetch(folder, { redirect: "manual", credentials: "same-origin" }).catch(function () {});
}

// ---- the screen as text ----
// The screen's 25 rows mirrored in a list that a screen reader can walk, and a polite live region
// that says what changed (and a replay's status, where more than its clock changed): the rows whose letters or digits changed (not the trail's or the
// cursor's marks), a moment after they changed where nothing was said for AnnounceMs, else at the end
// of that time, so that a game in play is heard at most once in AnnounceMs.
var AnnounceMs = 2000, SettleMs = 250;
function mirrorScreen() {
  var list = document.getElementById("screen-rows"), announce = document.getElementById("announce");
  var items = [], shown = [], said = [], saidAt = -Infinity, pending = null;
  for (var i = 0; i < 25; i++) {
    items.push(list.appendChild(document.createElement("li")));
    shown.push("");
    said.push("");
  }
  function words(text) { return text.replace(/[^0-9A-Za-z]+/g, " ").trim(); }
  // A replay's status, where it has changed in more than its clock, is said first.
  var status = "", statusSaid = "";
  function say() {
    pending = null;
    var changed = [];
    if (status !== statusSaid && status !== "") changed.push(status);
    statusSaid = status;
    for (var i = 0; i < 25; i++) {
      if (words(shown[i]) !== words(said[i]) && words(shown[i]) !== "") changed.push(shown[i].trim());
      said[i] = shown[i];
    }
    if (changed.length === 0) return;
    saidAt = performance.now();
    announce.textContent = changed.join("\n");
  }
  window.addEventListener("zigzo-screen-text", function (event) {
    var rows = event.detail.split("\n");
    for (var i = 0; i < 25; i++) {
      var row = rows[i] || "";
      if (row !== shown[i]) items[i].textContent = shown[i] = row;
    }
    // A new screen is drawn in a few frames: it is said once it has stood for SettleMs.
    sayLater();
  });
  window.addEventListener("zigzo-replay-status", function (event) {
    status = event.detail;
    sayLater();
  });
  function sayLater() {
    if (pending === null) pending = setTimeout(say, Math.max(SettleMs, saidAt + AnnounceMs - performance.now()));
  }
}
mirrorScreen();

// ---- keeping the scores ----
// A browser may clear a site's storage it has not seen for a while (Safari after 7 days): once a
// score is stored the page asks it to keep the site's data, once a visit, and says so where it will
// not.
function keepScores() {
  var asked = false;
  window.addEventListener("zigzo-scores-stored", function () {
    if (asked || !navigator.storage || !navigator.storage.persist) return;
    asked = true;
    navigator.storage.persisted().then(function (kept) { return kept || navigator.storage.persist(); })
      .then(function (kept) {
        document.getElementById("kept").hidden = kept;
      }, function () {});
  });
}
keepScores();

// ---- the program ----
// The program's own faults (an abort, a trap of the WebAssembly code) end it with a line saying so.
function stopped(what) {
  if (window.Module && Module.zigzo) Module.zigzo.running = false;
  document.getElementById("ended-text").textContent = "Zigzo has stopped: " + what;
  document.getElementById("ended").hidden = false;
  document.getElementById("restart").onclick = function () { location.reload(); };
}
window.addEventListener("error", function (event) { stopped(event.message); });
window.addEventListener("unhandledrejection", function (event) { stopped(String(event.reason)); });
// The program's files lie beside this script, in the build's own folder: zigzo.js and zigzo.wasm,
// which the browser suspends itself while the game waits (JavaScript Promise Integration), or where
// the browser cannot, zigzo-asyncify.js and .wasm, which wait through Asyncify; each with its player
// of shared links beside it.
var programFolder = document.currentScript.src;
var programKind = typeof WebAssembly === "object" && typeof WebAssembly.Suspending === "function" &&
                  typeof WebAssembly.promising === "function" ? "zigzo" : "zigzo-asyncify";
// A shared link's replay (#replay=, as web_platform.js reads it) is played by the same program with
// the replays' player in it (NAME-replay.js and .wasm), which a first visit does without. Leaving the
// replay loads the page afresh without the link, and so the game alone.
var programName = location.hash.slice(0, 8) === "#replay=" ? programKind + "-replay" : programKind;
window.Module = {
  printErr: function (text) { console.warn(text); },
  onAbort: stopped,
  locateFile: function (name) { return new URL(name, programFolder).href; }
};
// Opened as a file the browser would refuse the program its data and its storage, and in a frame
// sandboxed without allow-same-origin the page has no origin of its own (its files and its storage
// refused): the page says what to do instead of starting.
var refused = hostRefuses();
if (refused) {
  document.getElementById("note").textContent = refused;
} else {
  // index.html preloads the default program (or its player of links), which most browsers run; the
  // fallback's wasm is fetched beside its script, not after it (the preload matches the program's
  // own fetch, cors).
  if (programKind !== "zigzo") {
    var wasm = document.createElement("link");
    wasm.rel = "preload";
    wasm.as = "fetch";
    wasm.crossOrigin = "anonymous";
    wasm.href = Module.locateFile(programName + ".wasm");
    document.head.appendChild(wasm);
  }
  var program = document.createElement("script");
  program.src = Module.locateFile(programName + ".js");
  document.body.appendChild(program);
  // The page's files kept for playing offline (sw.js), the program this browser runs among them
  // (with its player of shared links); the page plays on without it.
  if ("serviceWorker" in navigator) {
    navigator.serviceWorker.register("sw.js?program=" + programKind)
      .then(keepRedirect)
      .catch(function (error) { console.warn("no offline copy:", error); });
  }
}
})();
