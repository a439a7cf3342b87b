// The page's side of the score file's storage (web_storage.cpp), put before the generated code after
// web_platform.js: the page's copy of the file, and its record in the browser's IndexedDB under the
// site's Web Lock.
(function (zigzo) {
  // ---- the page's copy of the score file ----
  // The page keeps the score file here, in memory, as the game last read or saved it: the bytes
  // and the mode (its type and permissions, as a stored record has them), or null where there is
  // no file. The program reads and writes it through the calls of web_storage.cpp; the page's tests
  // through Module.zigzo.files, which names it by its path in the one folder "/scores".
  var S_IFMT = 61440, S_IFREG = 32768; // a mode's bits of the file's type, and a regular file's
  var NewFileMode = S_IFREG | 420;     // rw-r--r--, where a save makes the file
  var page = { file: null };
  zigzo.page = page;
  var Folder = "/scores", FileName = "ZIGZO4.HST", FilePath = Folder + "/" + FileName;
  function folderOf(path) { return path.replace(/\/+$/, "") || "/"; }
  zigzo.files = {
    // The file's bytes (a copy), or null where there is no file.
    readFile: function (path) { return path === FilePath && page.file ? page.file.bytes.slice() : null; },
    // The file's mode, or -1 where there is nothing.
    mode: function (path) { return path === FilePath && page.file ? page.file.mode : -1; },
    // 0, or -1 where there is no file.
    chmod: function (path, mode) {
      if (path !== FilePath || !page.file) return -1;
      page.file.mode = (page.file.mode & S_IFMT) | (mode & 4095);
      return 0;
    },
    unlink: function (path) {
      if (path !== FilePath || !page.file) return -1;
      page.file = null;
      return 0;
    },
    // The folder's names with "." and "..", or null.
    readdir: function (path) {
      if (folderOf(path) !== Folder) return null;
      return page.file ? [".", "..", FileName] : [".", ".."];
    }
  };

  // ---- the score file in the browser's storage ----
  // The file lives in the page's copy above and, as one record, in IndexedDB: the database "/scores"
  // (version 21), its store "FILE_DATA", the record keyed by the file's path holding {timestamp, mode, contents}, as earlier versions of the page kept it. Only a
  // save writes the record, under the site's Web Lock, and only after checking that the stored copy
  // is still the one this tab last read: never an older copy over a newer one. Every step gives up
  // after StepMs, so the game never waits on the storage without end.
  var Database = "/scores", Version = 21, Store = "FILE_DATA", LockName = "zigzo-scores";
  var StepMs = 3000;
  var storage = {
    works: false,
    db: null,       // the open connection; null where the browser closed it, until the next step
    cleared: false, // the stored file went while this tab held it (the site's data cleared)
    path: FilePath,
    seen: null,     // the stored file's bytes as this tab last read or wrote them; null: no file
    release: null   // lets go of the Web Lock while this tab holds it
  };
  zigzo.storage = storage;

  // What openStorage answers (Started: StorageStart's numbers) and what a write answers (Saved:
  // StoreResult's), as web_storage.h has them: the program hands them over first (storage.codes).
  var Started = {}, Saved = {};
  storage.codes = function (started, saved) {
    Started = started;
    Saved = saved;
  };

  // The file's bytes in a stored record, or null when the record is not a file's (a damaged one).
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
    page.file = { bytes: bytes.slice(), mode: S_IFREG | (mode & 4095) };
  }

  // Writes `bytes` as the stored file when the stored record is as expected(record) says it may be
  // (for a damaged one that is the only change, the damaged record is kept aside); Stored, Refused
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
      putInMemory(bytes, mode);
      if (storage.cleared) {
        storage.cleared = false;
        var note = document.getElementById("note");
        if (note)
          note.textContent = "The scores stored in this browser were cleared while the page was open: the tables " +
                             "this page holds are stored again.";
      }
      return Saved.Stored;
    }, function () {
      return changed ? Saved.Changed : Saved.Refused;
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

  // Reads the stored copy into the page's copy, under the Web Lock. A first visit, and a damaged
  // record (kept aside under another key), get the shipped tables (the bytes `shipped`), written out
  // at once. Kept, MemoryOnly (no storage: the scores last as long as the page),
  // Damaged, or Refused (the storage would not take the shipped tables).
  zigzo.openStorage = async function (shipped) {
    shipped = shipped.slice(); // out of the program's memory, which may move while this waits
    // The shipped tables into the page's copy, rw-rw-rw- as the earlier pages made them.
    function shippedTables() {
      putInMemory(shipped, 438);
      return shipped;
    }
    if (typeof indexedDB === "undefined" || !indexedDB) {
      shippedTables();
      return Started.MemoryOnly;
    }
    try {
      storage.db = await openDatabase();
    } catch (e) {
      shippedTables();
      return Started.MemoryOnly;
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
        return Started.Kept;
      }
      storage.works = true;
      var tables = shippedTables();
      var damaged = record !== undefined;
      var written = await write(tables, page.file.mode, function (now) {
        return damaged ? now !== undefined && bytesOf(now) === null : now === undefined;
      });
      if (written !== Saved.Stored) return Started.Refused;
      return damaged ? Started.Damaged : Started.Kept;
    } catch (e) {
      storage.works = false;
      if (!page.file) shippedTables();
      return Started.MemoryOnly;
    } finally {
      storage.unlock();
      var tables = document.getElementById("tables");
      if (tables) tables.hidden = false; // the Export and Import buttons, below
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

  // Writes `bytes` (a save's) as the stored score file, and then as the page's copy, with the copy's
  // mode: Stored, Refused or Changed (the page's copy as it was). Where the browser keeps no data
  // for the page, the page's copy alone.
  storage.store = function (bytes) {
    bytes = bytes.slice();
    var mode = page.file ? page.file.mode : NewFileMode;
    if (!storage.works) {
      putInMemory(bytes, mode);
      return Promise.resolve(Saved.Stored);
    }
    return write(bytes, mode, asLastSeen).then(function (result) {
      if (result === Saved.Stored) window.dispatchEvent(new Event("zigzo-scores-stored")); // page.js asks to keep them
      return result;
    });
  };

  // ---- the tables out and in ----
  // The Export button downloads the tables and this visit's games in them as one file, the Import
  // button merges such a file into the stored tables under the Web Lock. The file is made and read
  // by the program (main/table_export.h), as the terminal's --export and --import make and read it.
  var ImportAttempts = 8;
  function transferred() {
    var at = _zigzo_web_transfer_data();
    return HEAPU8.slice(at, at + _zigzo_web_transfer_size());
  }
  function tablesNote(text) {
    var note = document.getElementById("tables-note");
    if (note) note.textContent = text;
  }
  function withBytes(bytes, use) {
    var at = _zigzo_web_alloc(bytes.length);
    try {
      HEAPU8.set(bytes, at);
      return use(at);
    } finally {
      _zigzo_web_free(at);
    }
  }
  function today() {
    var now = new Date();
    return now.getFullYear() + "-" + String(now.getMonth() + 1).padStart(2, "0") + "-" +
           String(now.getDate()).padStart(2, "0");
  }

  // The export's bytes, downloaded as zigzo-tables-YYYY-MM-DD.txt; null after a note where none was made.
  zigzo.exportTables = async function () {
    await storage.refresh(); // another tab's newer save
    var failed = _zigzo_web_export_tables();
    var bytes = transferred();
    if (failed) {
      tablesNote(new TextDecoder().decode(bytes));
      return null;
    }
    var name = "zigzo-tables-" + today() + ".txt";
    var link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
    link.download = name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
    tablesNote("The tables went to " + name + ": Import on another device (or zigzo --import FILE) merges them there.");
    return bytes;
  };

  // Runs `body` under the site's Web Lock of the scores, waited for as a save waits; without Web
  // Locks, or where it was not had in time, without it (the write's check still keeps a newer copy).
  function underTheLock(body) {
    if (!storage.works || !navigator.locks) return body();
    var stop = new AbortController();
    var timer = setTimeout(function () { stop.abort(); }, LockWaitMs);
    return navigator.locks.request(LockName, { signal: stop.signal }, function () {
      clearTimeout(timer);
      return body();
    }).catch(function (error) {
      clearTimeout(timer);
      if (error && error.name === "AbortError") return body();
      throw error;
    });
  }

  // Merges the file's tables into the stored ones; the note says what came of it.
  zigzo.importTables = async function (file) {
    if (file.size > _zigzo_web_export_limit()) {
      tablesNote("This file cannot be imported: it is too long for an export of the tables.");
      return;
    }
    var text = new Uint8Array(await file.arrayBuffer());
    var line = await underTheLock(async function () {
      for (var attempt = 1; ; attempt++) {
        await storage.refresh();
        var current = page.file ? page.file.bytes : new Uint8Array(0);
        var failed = withBytes(current, function (at) {
          return withBytes(text, function (textAt) {
            return _zigzo_web_import_tables(at, current.length, page.file ? 1 : 0, textAt, text.length);
          });
        });
        var merged = transferred();
        if (failed) return new TextDecoder().decode(merged);
        var added = _zigzo_web_transfer_added(), recordings = _zigzo_web_transfer_recordings();
        // The page keeps no recordings from one visit to the next.
        var left = recordings === 0 ? "" : " (" + (recordings === 1 ? "its recording is" : "its " + recordings +
                   " recordings are") + " not kept: the page keeps none)";
        if (added === 0)
          return "No entry came into the tables from " + file.name + ": they hold every one already" + left + ".";
        var result = await storage.store(merged);
        if (result === Saved.Stored)
          return (added === 1 ? "1 entry" : added + " entries") + " from " + file.name +
                 " came into the tables; they show at the end of the next game" + left + ".";
        if (result !== Saved.Changed || attempt >= ImportAttempts)
          return "This browser would not store the merged tables (its storage may be full): nothing was imported.";
      }
    });
    tablesNote(line);
    window.dispatchEvent(new Event("zigzo-tables-imported"));
  };

  var exportButton = document.getElementById("export");
  var importButton = document.getElementById("import");
  var importFile = document.getElementById("import-file");
  if (exportButton) exportButton.addEventListener("click", function () { zigzo.exportTables(); });
  if (importButton && importFile) {
    importButton.addEventListener("click", function () { importFile.click(); });
    importFile.addEventListener("change", function () {
      var file = importFile.files && importFile.files[0];
      importFile.value = "";
      if (file) zigzo.importTables(file);
    });
  }

})(Module.zigzo);
