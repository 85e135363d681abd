// The page's service worker: it keeps every file of one build in a cache of that build's
// version and answers from it, so the next visit works with the network gone. The build
// writes into this script the list of its files, each with its size and SHA-256, and a
// version made from that list: a changed page is a changed script, which the browser
// installs beside the old one.
//
// Each file is downloaded once. Installing takes a file from what is already kept (the
// bytes the page fetched on its first visit, handed over in the cache "vitrelle-handed",
// or an older build's cache holding the same bytes), and only what is not kept yet from
// the server (through the browser's HTTP cache first, which holds what the page loaded
// itself). Every file's bytes are checked against the list: a file of another build (a
// server in the middle of an upload) fails the install, which is tried again at the next
// visit, so a kept copy is one build whole, never a mix of two.
//
// The first build kept takes over at once, and serves a running page only if that page
// loaded this same build (it says so). A newer build waits until no page of the old one is open, or until the page
// asks for it ("activate", after its line "new version: reload"); a reload of the only
// open page brings it in first. So a running page never changes version.
'use strict';
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'vitrelle-' + VERSION;
const PREFIX = 'vitrelle-';
const HANDED = 'vitrelle-handed';
const HASH_HEADER = 'X-Vitrelle-SHA256';
const TYPES = {
  html: 'text/html; charset=utf-8', js: 'text/javascript', css: 'text/css', wasm: 'application/wasm',
  json: 'application/json', webmanifest: 'application/manifest+json', png: 'image/png', jpg: 'image/jpeg',
};

async function sha256(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

function kept(name, bytes, hash) {
  const type = TYPES[name.slice(name.lastIndexOf('.') + 1)] || 'application/octet-stream';
  return new Response(bytes, {headers: {'Content-Type': type, [HASH_HEADER]: hash}});
}

// Bytes already in this origin's caches, by their SHA-256 as the header says (checked
// again when taken).
async function keptByHash() {
  const found = new Map();
  for (const name of await caches.keys()) {
    if (!name.startsWith(PREFIX) || name === CACHE) continue;
    const cache = await caches.open(name);
    for (const request of await cache.keys()) {
      const response = await cache.match(request);
      const hash = response && response.headers.get(HASH_HEADER);
      if (hash && !found.has(hash)) found.set(hash, response);
    }
  }
  return found;
}

// The file's bytes from the server, checked: the HTTP cache may answer first (what the
// page loaded itself), then the server.
async function download(name, want) {
  let last = '';
  // The page came as the folder's address, or as index.html.
  const tries = name === 'index.html' ? [['./', 'force-cache'], [name, 'force-cache'], [name, 'no-cache']]
      : [[name, 'force-cache'], [name, 'no-cache']];
  for (const [url, mode] of tries) {
    const response = await fetch(url, {cache: mode});
    if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
    const bytes = await response.arrayBuffer();
    const hash = await sha256(bytes);
    if (hash === want.sha256) return bytes;
    last = `${name}: not the bytes of this build (${bytes.byteLength} bytes, SHA-256 ${hash.slice(0, 12)})`;
  }
  throw new Error(last);
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const have = await keptByHash();
    for (const [name, want] of Object.entries(FILES)) {
      const done = await cache.match(name);
      if (done && done.headers.get(HASH_HEADER) === want.sha256) continue;
      let bytes = null;
      const old = have.get(want.sha256);
      if (old) {
        const candidate = await old.clone().arrayBuffer();
        if (await sha256(candidate) === want.sha256) bytes = candidate;
      }
      if (!bytes) bytes = await download(name, want);
      await cache.put(name, kept(name, bytes, want.sha256));
    }
    // The first build kept serves the next visit at once; a newer one waits (see above).
    if (!self.registration.active) await self.skipWaiting();
  })().catch(async (e) => {
    // Nothing half-kept stays: the next visit starts this build again from what is kept.
    await caches.delete(CACHE);
    throw e;
  }));
});

// A first visit's page, not served by any kept copy, asks to be served by this one once it
// is kept, if it loaded this same build.
let claimAsked = false;

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    if (claimAsked) await self.clients.claim();
  })());
});

// The pages of this origin's scope that are open now, served by any build.
const openPages = () => self.clients.matchAll({type: 'window', includeUncontrolled: true});

self.addEventListener('message', (event) => {
  if (event.data === 'activate') {
    // Only for the last open page, which reloads: another page open would change version.
    event.waitUntil(openPages().then((open) => (open.length <= 1 ? self.skipWaiting() : undefined)));
  } else if (event.data && event.data.claim === VERSION) {
    claimAsked = true;
    // Only an active worker can claim; one still installing claims when it activates.
    event.waitUntil(self.clients.claim().catch(() => {}));
  }
});

// The page itself for the folder and for index.html, with any query (arg=, remove=,
// model=).
function keyOf(url) {
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length);
  return name === '' ? 'index.html' : name;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const name = keyOf(new URL(request.url));
  if (name === null || !Object.prototype.hasOwnProperty.call(FILES, name)) return;
  event.respondWith((async () => {
    // A newer build waiting and no other page of this one open: the reload brings it in.
    if (request.mode === 'navigate' && self.registration.waiting) {
      if ((await openPages()).length <= 1) {
        self.registration.waiting.postMessage('activate');
        return new Response('<!doctype html><meta http-equiv="refresh" content="0">',
                            {headers: {'Content-Type': TYPES.html, 'Cache-Control': 'no-store'}});
      }
    }
    const cache = await caches.open(CACHE);
    return (await cache.match(name)) || fetch(request);
  })());
});
