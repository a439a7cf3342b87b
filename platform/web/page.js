// The page around the game (index.html): the screen's size, its focus, the program's own faults, and
// the program itself, loaded only when the page came over http(s). Kept out of index.html so that the
// page can be served with a Content-Security-Policy that allows no inline script.

// The largest whole factor that fits the window, at least 1 (device pixels, so it stays crisp).
function fitScreen() {
  var canvas = document.getElementById("screen");
  var ratio = window.devicePixelRatio || 1;
  var room = Math.min(window.innerWidth * ratio / 640, (window.innerHeight - 64) * ratio / 400);
  var factor = Math.max(1, Math.floor(room));
  canvas.style.width = (640 * factor / ratio) + "px";
  canvas.style.height = (400 * factor / ratio) + "px";
}
window.addEventListener("resize", fitScreen);
fitScreen();
document.getElementById("screen").addEventListener("mousedown", function (event) {
  event.currentTarget.focus();
});
// The program's own faults (an abort, a trap of the WebAssembly code) end it with a line saying so.
function stopped(what) {
  if (window.Module && Module.zigzo) Module.zigzo.running = false;
  document.getElementById("ended-text").textContent = "Zigzo has stopped: " + what;
  document.getElementById("ended").hidden = false;
  document.getElementById("restart").onclick = function () { location.reload(); };
}
window.addEventListener("error", function (event) { stopped(event.message); });
window.addEventListener("unhandledrejection", function (event) { stopped(String(event.reason)); });
// The program's files (zigzo.js, .wasm, .data) lie beside this script, in the build's own folder.
var programFolder = document.currentScript.src;
var Module = {
  printErr: function (text) { console.warn(text); },
  onAbort: stopped,
  locateFile: function (name) { return new URL(name, programFolder).href; }
};
// Opened as a file the browser would refuse the program its data and its storage: the page says
// how to serve it instead of starting.
if (location.protocol === "file:") {
  document.getElementById("note").textContent =
    "Zigzo must be served over http, not opened as a file: run tools/web.sh in the game's folder and " +
    "open http://127.0.0.1:8000/ (or put the files of build/web/page/ on a web server).";
} else {
  var program = document.createElement("script");
  program.src = Module.locateFile("zigzo.js");
  document.body.appendChild(program);
  // The page's files kept for playing offline (sw.js); the page plays on without it.
  if ("serviceWorker" in navigator) {
    navigator.serviceWorker.register("sw.js").catch(function (error) { console.warn("no offline copy:", error); });
  }
}
