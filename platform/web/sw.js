// The page's service worker: it keeps this build's files in a cache named after the build, so that
// the page plays without a network after one visit, and a new build replaces the old files whole and
// at once (a page only ever loads the files of the build its index.html names). The scores are not
// here: they stay in the site's IndexedDB. Of the page's two programs it keeps the one the page
// runs in this browser, which the page names in the worker's address (sw.js?program=zigzo), and
// that one's player of shared links (zigzo-replay.*), so that a link plays offline too: the other
// would only be fetched for nothing. The build puts BUILD, FILES and PROGRAMS (each program's
// files) in front of this file.
const CACHE = "zigzo-" + BUILD;
const PAGE = new URL("./", location).href;
const PROGRAM = PROGRAMS[new URL(location).searchParams.get("program")] || PROGRAMS.zigzo;
const NETWORK_WAIT_MS = 3000; // for the page itself, before the cached one is shown instead

self.addEventListener("install", event => {
  // The files under v/ never change under their names; the others are asked of the server again.
  const requests = FILES.concat(PROGRAM)
    .map(file => new Request(file, {cache: file.startsWith("v/") ? "default" : "no-cache"}));
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith("zigzo-") && name !== CACHE)
                                    .map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own address (the folder or its index.html) is the page of this build when offline.
function cached(request) {
  return caches.open(CACHE).then(cache => {
    const url = new URL(request.url);
    url.search = "";
    const page = url.href === PAGE || url.href === PAGE + "index.html";
    return cache.match(page ? PAGE : url.href);
  });
}

self.addEventListener("fetch", event => {
  const request = event.request;
  if (request.method !== "GET" || !request.url.startsWith(PAGE)) return;
  if (request.mode === "navigate" || request.destination === "manifest") {
    // The page from the server while there is one, so that a new build is played at once; the
    // cached page when the network fails or keeps it waiting. Asked of the server itself, past the
    // browser's cache: a plain host's page without a Cache-Control may be kept there for hours, and
    // the new build would come one visit late. The same for the app's manifest, which names the
    // build's icons: the new page's, not the old one's from this cache.
    const network = fetch(new Request(request, {cache: "no-cache"}));
    const offline = new Promise(resolve => setTimeout(resolve, NETWORK_WAIT_MS)).then(() => cached(request));
    event.respondWith(Promise.race([network, offline.then(found => found || network)])
      .catch(() => cached(request))
      .then(found => found || Response.error()));
    return;
  }
  event.respondWith(cached(request).then(found => found || fetch(request)));
});
