// The start of the page's default program (platform/web/web_async.h), put after web_platform.js:
// the browser suspends its WebAssembly itself while the game waits (JavaScript Promise
// Integration), with no Asyncify. The imports that wait (their text calls Module.zigzo.suspending)
// go in wrapped in WebAssembly.Suspending; the program's entry runs through WebAssembly.promising
// (web_platform.cpp), so every frame between the two is WebAssembly's own (its C++ exceptions too).
Module.zigzo.suspending = function (wait) { return wait(); };

// The program's wasm lies beside its script under the same name (zigzo.wasm, zigzo-replay.wasm).
var programWasm = document.currentScript.src.replace(/\.js(?:[?#].*)?$/, ".wasm");

Module.instantiateWasm = function (imports, receiveInstance) {
  var wrapped = {}, waits = 0;
  Object.keys(imports).forEach(function (module) {
    var given = imports[module], own = wrapped[module] = {};
    Object.keys(given).forEach(function (name) {
      var value = given[name];
      var waiting = typeof value === "function" && /\.suspending\(/.test(Function.prototype.toString.call(value));
      own[name] = waiting ? new WebAssembly.Suspending(value) : value;
      if (waiting) waits++;
    });
  });
  // Without them the game's waits would not wait: it would spin.
  if (!waits) abort("the program's waits were not found among its imports");
  var url = programWasm;
  // Compiled as it arrives; from its bytes where the server sends it as another type.
  WebAssembly.instantiateStreaming(fetch(url, { credentials: "same-origin" }), wrapped).catch(function () {
    return fetch(url, { credentials: "same-origin" }).then(function (response) { return response.arrayBuffer(); })
      .then(function (bytes) { return WebAssembly.instantiate(bytes, wrapped); });
  }).then(function (result) {
    receiveInstance(result.instance, result.module);
  }, abort);
  return {};
};
