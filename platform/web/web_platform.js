// The page's side of the web backend (web_platform.cpp, web_storage.cpp), put before the generated
// code: the canvas, the keyboard, the sleep that a key cuts short, the browser's storage of the score
// file and the end of the game. The page (index.html) provides a canvas with the id "screen" and an element with the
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
  // index in the standard mapping, a character typed into the page's text input. The backend's
  // tables decide what each gives; true when the game took it.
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

  // ---- the page's files ----
  // The program keeps its files in memory (main/web_file_system.cpp); its exported calls read and
  // write them by path: the storage's hand-over below, and the page's tests (Module.zigzo.files).
  function withPath(path, call) {
    var top = stackSave();
    var size = lengthBytesUTF8(path) + 1;
    var bytes = stackAlloc(size);
    stringToUTF8(path, bytes, size);
    var result = call(bytes);
    stackRestore(top);
    return result;
  }
  var files = zigzo.files = {
    // The file's bytes (a copy), or null where there is no file.
    readFile: function (path) {
      return withPath(path, function (at) {
        var size = _zigzo_web_file_size(at);
        if (size < 0) return null;
        var start = _zigzo_web_file_bytes(at);
        return HEAPU8.slice(start, start + size);
      });
    },
    // Makes or replaces the file with the bytes and permissions given; false when it cannot be made.
    writeFile: function (path, bytes, mode) {
      return withPath(path, function (at) {
        var start = _zigzo_web_file_put(at, bytes.length, mode);
        if (start) HEAPU8.set(bytes, start);
        return start !== 0;
      });
    },
    // The file's mode, or -1 where there is nothing.
    mode: function (path) { return withPath(path, _zigzo_web_file_mode); },
    chmod: function (path, mode) { return withPath(path, function (at) { return _zigzo_web_file_chmod(at, mode); }); },
    unlink: function (path) { return withPath(path, _zigzo_web_file_unlink); },
    // The folder's names with "." and "..", or null.
    readdir: function (path) {
      return withPath(path, function (at) {
        var names = _zigzo_web_folder_names(at);
        return names ? UTF8ToString(names).split("/").slice(0, -1) : null;
      });
    }
  };

  // ---- the score file in the browser's storage ----
  // The file lives in the page's memory (the program's files) and, as one record, in
  // IndexedDB: the database "/scores" (version 21), its store "FILE_DATA", the record keyed by the
  // file's path holding {timestamp, mode, contents}, as earlier versions of the page kept it. Only a
  // save writes the record, under the site's Web Lock, and only after checking that the stored copy
  // is still the one this tab last read: never an older copy over a newer one. Every step gives up
  // after StepMs, so the game never waits on the storage without end.
  var Database = "/scores", Version = 21, Store = "FILE_DATA", LockName = "zigzo-scores";
  var StepMs = 3000;
  var storage = {
    works: false,
    db: null,       // the open connection; null where the browser closed it, until the next step
    cleared: false, // the stored file went while this tab held it (the site's data cleared)
    path: "",
    seen: null,     // the stored file's bytes as this tab last read or wrote them; null: no file
    release: null   // lets go of the Web Lock while this tab holds it
  };
  zigzo.storage = storage;

  // What openStorage and store answer (web_storage.h has the same numbers).
  var Kept = 0, MemoryOnly = 1, Damaged = 2, Refused = 3, Changed = 4;

  // The file's bytes in a stored record, or null when the record is not a file's (a damaged one).
  var S_IFMT = 61440, S_IFREG = 32768; // a mode's bits of the file's type, and a regular file's
  function bytesOf(record) {
    if (!record || typeof record !== "object" || typeof record.mode !== "number" || (record.mode & S_IFMT) !== S_IFREG)
      return null;
    var contents = record.contents;
    if (ArrayBuffer.isView(contents))
      return new Uint8Array(contents.buffer, contents.byteOffset, contents.byteLength).slice();
    if (Array.isArray(contents)) return Uint8Array.from(contents);
    return null;
  }

  function sameBytes(a, b) {
    if (a === null || b === null) return a === b;
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++)
      if (a[i] !== b[i]) return false;
    return true;
  }

  function withinStep(start) {
    return new Promise(function (resolve, reject) {
      var timer = setTimeout(function () { reject(new Error("the browser's storage did not answer")); }, StepMs);
      start(function (value) { clearTimeout(timer); resolve(value); },
            function (error) { clearTimeout(timer); reject(error); });
    });
  }

  function openDatabase() {
    return withinStep(function (resolve, reject) {
      var request = indexedDB.open(Database, Version);
      request.onupgradeneeded = function () {
        var db = request.result;
        var files = db.objectStoreNames.contains(Store) ? request.transaction.objectStore(Store)
                                                        : db.createObjectStore(Store);
        if (!files.indexNames.contains("timestamp")) files.createIndex("timestamp", "timestamp", { unique: false });
      };
      request.onsuccess = function () {
        var db = request.result;
        // Another page of the site deleting the database (or a newer page upgrading it): this tab
        // lets go at once. The browser's clearing of the site's data closes the connection itself.
        // Either way the next step opens it again, made anew where it went.
        db.onversionchange = function () {
          db.close();
          forget(db);
        };
        db.onclose = function () { forget(db); };
        resolve(db);
      };
      request.onerror = function (event) { event.preventDefault(); reject(request.error); };
      request.onblocked = function () { reject(new Error("the browser's storage is held by an older page")); };
    });
  }

  function forget(db) {
    if (storage.db === db) storage.db = null;
  }

  async function connection() {
    if (!storage.db) storage.db = await openDatabase();
    return storage.db;
  }

  // Runs body(files, transaction) in one transaction of the store; resolves with what body's last
  // call of `answer` gave once the transaction has committed; rejects when it aborts (a refused
  // commit, a full quota: IndexedDB reports those only by the abort) or has not ended within StepMs.
  // A connection the browser closed a moment ago (the site's data cleared) is opened again first.
  async function transact(mode, body) {
    var db = await connection(), transaction;
    try {
      transaction = db.transaction([Store], mode);
    } catch (e) {
      forget(db);
      transaction = (await connection()).transaction([Store], mode);
    }
    return withinStep(function (resolve, reject) {
      var answer;
      transaction.oncomplete = function () { resolve(answer); };
      // A failed request aborts the transaction (no handler stops that), which ends here too.
      transaction.onabort = function () { reject(transaction.error || new Error("aborted")); };
      setTimeout(function () {
        try {
          transaction.abort();
        } catch (e) {
        }
      }, StepMs);
      try {
        body(transaction.objectStore(Store), transaction, function (value) { answer = value; });
      } catch (e) {
        try {
          transaction.abort();
        } catch (e2) {
        }
        reject(e);
      }
    });
  }

  // A damaged record's new key beside the file's: it is kept, never read again.
  function asideKey() {
    return storage.path + " (damaged " + new Date().toISOString() + ")";
  }

  function recordOf(bytes, mode) {
    return { timestamp: new Date(), mode: mode, contents: bytes };
  }

  function putInMemory(bytes, mode) {
    files.writeFile(storage.path, bytes, mode & 4095);
  }

  // Writes `bytes` as the stored file when the stored record is as expected(record) says it may be
  // (for a damaged one that is the only change, the damaged record is kept aside); Kept, Refused
  // (the storage refused or did not answer), or Changed (another tab's save came first).
  function write(bytes, mode, expected) {
    var changed = false;
    return transact("readwrite", function (files, transaction) {
      var now = files.get(storage.path);
      now.onsuccess = function () {
        var record = now.result;
        if (!expected(record)) {
          changed = true;
          transaction.abort();
          return;
        }
        if (record !== undefined && bytesOf(record) === null) files.put(record, asideKey());
        files.put(recordOf(bytes, mode), storage.path);
      };
    }).then(function () {
      storage.seen = bytes;
      if (storage.cleared) {
        storage.cleared = false;
        var note = document.getElementById("note");
        if (note)
          note.textContent = "The scores stored in this browser were cleared while the page was open: the tables " +
                             "this page holds are stored again.";
      }
      return Kept;
    }, function () {
      return changed ? Changed : Refused;
    });
  }

  // The stored file is what this tab last read, or there is none: as it last saw, or gone since (the
  // site's data cleared, which is noted; another tab keeps a damaged record aside before it removes
  // it), when the tables this tab holds are stored again.
  function asLastSeen(record) {
    if (record === undefined) {
      if (storage.seen !== null) storage.cleared = true;
      return true;
    }
    var bytes = bytesOf(record);
    return bytes !== null && storage.seen !== null && sameBytes(bytes, storage.seen);
  }

  // Reads the stored copy into the folder of the page's memory (the program has made it), under the
  // Web Lock. A first visit, and a damaged record (kept aside under another key), get the shipped
  // tables, written out at once. Kept, MemoryOnly (no storage: the scores last as long as the page),
  // Damaged, or Refused (the storage would not take the shipped tables).
  zigzo.openStorage = async function (folder, file, shipped) {
    storage.path = folder + "/" + file;
    // The shipped tables into memory (none there: the game's error screen tells of the missing file).
    function shippedTables() {
      var tables = files.readFile(shipped);
      if (tables === null) return null;
      putInMemory(tables, 438);
      return tables;
    }
    if (typeof indexedDB === "undefined" || !indexedDB) {
      shippedTables();
      return MemoryOnly;
    }
    try {
      storage.db = await openDatabase();
    } catch (e) {
      shippedTables();
      return MemoryOnly;
    }
    await storage.lock();
    try {
      var record = await transact("readonly", function (files, transaction, answer) {
        var request = files.get(storage.path);
        request.onsuccess = function () { answer(request.result); };
      });
      var bytes = bytesOf(record);
      if (bytes !== null) {
        putInMemory(bytes, record.mode);
        storage.seen = bytes;
        storage.works = true;
        return Kept;
      }
      storage.works = true;
      var tables = shippedTables();
      if (tables === null) return Kept;
      var damaged = record !== undefined;
      var written = await write(tables, files.mode(storage.path), function (now) {
        return damaged ? now !== undefined && bytesOf(now) === null : now === undefined;
      });
      if (written !== Kept) return Refused;
      return damaged ? Damaged : Kept;
    } catch (e) {
      storage.works = false;
      if (files.mode(storage.path) < 0) shippedTables();
      return MemoryOnly;
    } finally {
      storage.unlock();
    }
  };

  // Takes the site's Web Lock of the scores, waiting for another tab's save at most LockWaitMs (its
  // save is two steps of at most StepMs); false when it could not be had. Where the browser has no
  // Web Locks (a page over plain http from another machine) there is nothing to take: true, and the
  // write's check alone keeps a newer stored copy.
  var LockWaitMs = 2 * StepMs + 2000;
  storage.lock = function () {
    if ((!storage.db && !storage.works) || !navigator.locks || storage.release) return Promise.resolve(true);
    return new Promise(function (resolve) {
      var stop = new AbortController();
      var timer = setTimeout(function () { stop.abort(); }, LockWaitMs);
      navigator.locks.request(LockName, { signal: stop.signal }, function () {
        clearTimeout(timer);
        return new Promise(function (release) {
          storage.release = release;
          resolve(true);
        });
      }).catch(function () {
        clearTimeout(timer);
        resolve(false);
      });
    });
  };

  storage.unlock = function () {
    var release = storage.release;
    storage.release = null;
    if (release) release();
  };

  // Brings the stored copy into memory when another tab has saved since this one last read it; a
  // damaged record met here is kept aside (the next save writes the file again). When the storage
  // does not answer, memory stays as it is.
  storage.refresh = async function () {
    if (!storage.works) return;
    var record;
    try {
      record = await transact("readonly", function (files, transaction, answer) {
        var request = files.get(storage.path);
        request.onsuccess = function () { answer(request.result); };
      });
    } catch (e) {
      return;
    }
    if (record === undefined) {
      if (storage.seen !== null) storage.cleared = true;
      storage.seen = null;
      return;
    }
    var bytes = bytesOf(record);
    if (bytes === null) {
      try {
        await transact("readwrite", function (files) {
          var now = files.get(storage.path);
          now.onsuccess = function () {
            if (now.result === undefined || bytesOf(now.result) !== null) return;
            files.put(now.result, asideKey());
            files.delete(storage.path);
          };
        });
        storage.seen = null;
      } catch (e) {
      }
      return;
    }
    if (sameBytes(bytes, storage.seen)) return;
    putInMemory(bytes, record.mode);
    storage.seen = bytes;
  };

  // Writes the file at `from` in memory (a save's new file, about to be renamed into place) as the
  // stored score file: Kept, Refused or Changed.
  storage.store = function (from) {
    if (!storage.works) return Promise.resolve(Kept);
    var bytes = files.readFile(from), mode = files.mode(from);
    if (bytes === null) return Promise.resolve(Refused);
    return write(bytes, mode, asLastSeen);
  };

  zigzo.start = function () {
    zigzo.canvas = document.getElementById("screen");
    zigzo.context = zigzo.canvas.getContext("2d", { alpha: false });
    zigzo.clear();
    zigzo.running = true;
    window.addEventListener("keydown", onKeyDown);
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

  // The recording a #replay= link carries (the header's escapes undone), or null when the page was
  // opened without one. A fragment whose escapes do not decode gives "" (not a recording).
  zigzo.replayLink = function () {
    var prefix = "#replay=";
    if (location.hash.slice(0, prefix.length) !== prefix) return null;
    try {
      return decodeURIComponent(location.hash.slice(prefix.length));
    } catch (e) {
      return "";
    }
  };

  // A game has ended: its recording so far is what the Share button links to (page.js).
  zigzo.recorded = function (text) {
    zigzo.recording = text;
    document.getElementById("share").hidden = false;
    window.dispatchEvent(new Event("zigzo-game-ended"));
  };

  // The replay of a shared link has ended: the page says how, and its button loads the page afresh
  // without the link, for a game of one's own.
  zigzo.replayEnded = function (text) {
    zigzo.ended(text);
    var restart = document.getElementById("restart");
    restart.textContent = "Play a game of your own";
    restart.onclick = function () { location.assign(location.href.split("#")[0]); };
  };

  return zigzo;
})();
