// The page's side of the web backend (web_platform.cpp), put before the generated code: the canvas,
// the keyboard, the sleep that a key cuts short, the browser's storage of the score file and the end
// of the game. The page (index.html) provides a canvas with the id "screen" and an element with the
// id "ended" holding a text element "ended-text" and a button "restart".
Module.zigzo = (function () {
  var zigzo = {
    running: false,
    canvas: null,
    context: null,
    pendingWake: null,
    syncing: false,
    syncAgain: false,
    storageWorks: false,
    // Figures for the tests and the benchmark: frames put, when the first and the last were put
    // (performance.now(), from the start of the page's navigation), when the last key was taken,
    // how often the game went to sleep.
    stats: { frames: 0, firstFrameMs: -1, lastPutMs: -1, lastKeyMs: -1, keys: 0, sleeps: 0, syncs: 0, syncErrors: 0 }
  };

  zigzo.put = function (pixels, x, y, width, height) {
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    zigzo.context.putImageData(new ImageData(bytes, width, height), x, y);
    var now = performance.now();
    if (zigzo.stats.frames === 0) zigzo.stats.firstFrameMs = now;
    zigzo.stats.frames++;
    zigzo.stats.lastPutMs = now;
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
    zigzo.stats.keys++;
    zigzo.stats.lastKeyMs = performance.now();
    if (zigzo.pendingWake) zigzo.pendingWake();
  }

  // Mounts the browser's storage (IndexedDB) at `path` and reads what it holds; resolves to true when
  // the storage works, false when the scores can only live as long as the page.
  zigzo.mountStorage = function (path) {
    return new Promise(function (resolve) {
      try {
        FS.mkdir(path);
        // Emscripten aborts the program when IDBFS finds no IndexedDB at all, so it is asked first.
        if (typeof indexedDB === "undefined" || !indexedDB) {
          resolve(false);
          return;
        }
        FS.mount(IDBFS, {}, path);
      } catch (e) {
        resolve(false);
        return;
      }
      FS.syncfs(true, function (error) {
        zigzo.storageWorks = !error;
        // Without the storage the folder stays in memory: a save must not fail for want of it.
        if (error) {
          try {
            FS.unmount(path);
          } catch (e) {
          }
        }
        resolve(!error);
      });
    });
  };

  // Writes the mounted storage out in the background; a request while one runs runs after it.
  zigzo.persist = function () {
    if (!zigzo.storageWorks) return;
    if (zigzo.syncing) {
      zigzo.syncAgain = true;
      return;
    }
    zigzo.syncing = true;
    FS.syncfs(false, function (error) {
      zigzo.syncing = false;
      zigzo.stats.syncs++;
      if (error) zigzo.stats.syncErrors++;
      if (zigzo.syncAgain) {
        zigzo.syncAgain = false;
        zigzo.persist();
      }
    });
  };

  zigzo.start = function () {
    zigzo.canvas = document.getElementById("screen");
    zigzo.context = zigzo.canvas.getContext("2d", { alpha: false });
    zigzo.clear();
    zigzo.running = true;
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("pagehide", zigzo.persist);
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState === "hidden") zigzo.persist();
    });
    zigzo.canvas.focus();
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

  return zigzo;
})();
