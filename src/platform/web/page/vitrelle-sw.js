// The page's service worker: it keeps every file of one build in a cache of that build's
// version and answers from it, so the next visit works with the network gone. The build
// writes into this script the list of its files, each with its size and SHA-256 (and
// "later" for those the page loads only on demand: kept when first fetched), and a
// version made from that list: a changed page is a changed script, which the browser
// installs beside the old one.
//
// Each file is downloaded once. Installing takes a file from what is already kept (the
// bytes the page fetched on its first visit, handed over in the cache "vitrelle-handed
// SCOPE", or an older build's cache holding the same bytes), and only what is not kept yet
// from the server (through the browser's HTTP cache first, which holds what the page
// loaded itself). Every file's bytes are checked against the list: a file of another build (a
// server in the middle of an upload) fails the install, which is tried again at the next
// visit, so a kept copy is one build whole, never a mix of two.
//
// The first build kept takes over at once, and serves a running page only if that page
// loaded this same build (it says so). A newer build waits until no page of the old one is
// open: a page opened meanwhile runs the old build too, and the new one comes in with a
// reload of the last page of the old one, or when that page asks for it ("activate", its
// button Reload). So a running page never changes version.
//
// The caches are this scope's (the folder the page is served from): each name ends with
// a space and the scope's path, so that builds served from two folders of one origin keep
// their copies side by side; a build deletes only its own scope's older copies.
'use strict';
const VERSION = '@VERSION@';
const FILES = @FILES@;
const PREFIX = 'vitrelle-';
const SCOPE = new URL(self.registration.scope).pathname;
const OF_SCOPE = ' ' + SCOPE;
const CACHE = PREFIX + VERSION + OF_SCOPE;
const HANDED = PREFIX + 'handed' + OF_SCOPE;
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
    // (A server that does not answer the folder's address may still answer index.html.)
    if (!response.ok) {
      last = `${name}: HTTP ${response.status}`;
      continue;
    }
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
      // A file loaded on demand (the clip's muxer) is kept when the page first asks for
      // it, or here from an older copy that has it already.
      if (!bytes && want.later) continue;
      if (!bytes) bytes = await download(name, want);
      await cache.put(name, kept(name, bytes, want.sha256));
    }
    // The first build kept serves the next visit at once; a newer one waits (see above).
    if (!self.registration.active) await self.skipWaiting();
  })().catch(async (e) => {
    // Nothing half-kept stays: the next visit starts this build again from what is kept
    // (and hands over again what it fetched).
    await caches.delete(CACHE);
    await caches.delete(HANDED);
    throw e;
  }));
});

// A first visit's page, not served by any kept copy, asks to be served by this one once it
// is kept, if it loaded this same build.
let claimAsked = false;

// Whether a cache is an older copy of this scope: one named for it, or one of a build that
// named its caches without a scope and kept only files of this folder.
async function olderOfScope(name) {
  if (!name.startsWith(PREFIX) || name === CACHE) return false;
  if (name.endsWith(OF_SCOPE)) return true;
  if (name.includes(' ')) return false;
  const kept = await (await caches.open(name)).keys();
  return kept.every((r) => {
    const path = new URL(r.url).pathname;
    return path.startsWith(SCOPE) && !path.slice(SCOPE.length).includes('/');
  });
}

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (await olderOfScope(name)) await caches.delete(name);
    }
    if (claimAsked) await self.clients.claim();
  })());
});

// The pages of this origin's scope that are open now, served by any build.
const openPages = () => self.clients.matchAll({type: 'window', includeUncontrolled: true});
// Whether no page is open but those leaving (their ids).
const noPageBut = async (leaving) => (await openPages()).every((page) => leaving.includes(page.id));

self.addEventListener('message', (event) => {
  const data = event.data;
  if (data === 'activate' || (data && data.activate)) {
    // Only when no other page is open than the one asking, which reloads then, or the one
    // reloading (the old build's worker asks for it): another open page would change version.
    const leaving = [...((data && data.leaving) || []), ...(event.source && event.source.id ? [event.source.id] : [])];
    event.waitUntil(noPageBut(leaving).then((alone) => (alone ? self.skipWaiting() : undefined)));
  } else if (data && data.claim === VERSION) {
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
    // A newer build waiting and no page open but the one this navigation replaces (a
    // reload names the page it comes from; a page opened from the address bar, a bookmark
    // or another site names none): the reload brings it in. (The page this navigation makes is leaving too: it is the
    // refresh below.)
    if (request.mode === 'navigate' && self.registration.waiting) {
      const leaving = [event.clientId, event.resultingClientId].filter(Boolean);
      if (await noPageBut(leaving)) {
        self.registration.waiting.postMessage({activate: true, leaving});
        return new Response('<!doctype html><meta http-equiv="refresh" content="0">',
                            {headers: {'Content-Type': TYPES.html, 'Cache-Control': 'no-store'}});
      }
    }
    const cache = await caches.open(CACHE);
    const done = await cache.match(name);
    if (done) return done;
    if (!FILES[name].later) return fetch(request);
    // The first time the page asks for a file loaded on demand: kept once its bytes are
    // this build's (offline, the fetch fails as it would without the worker).
    const bytes = await download(name, FILES[name]);
    await cache.put(name, kept(name, bytes, FILES[name].sha256));
    return kept(name, bytes, FILES[name].sha256);
  })());
});
