// The page's service worker: it keeps every file of the page in a cache of this version
// once the page has been opened, and answers from that cache, so the next visit works with
// the network gone. The build writes the version (made from the files' names and bytes)
// and the list of files into this script: a changed page is a changed script, which the
// browser installs beside the old one; it fills a cache of its own name, takes over and
// deletes the old caches, so the next load runs the new files, never a mix of the two.
'use strict';
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'vitrelle-' + VERSION;
const PREFIX = 'vitrelle-';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Past any HTTP cache: the files of this version, straight from the server.
    await cache.addAll(['./', ...FILES].map((f) => new Request(f, {cache: 'reload'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page with any query (arg=, remove=) is the one page.
    const kept = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
    return kept || fetch(request);
  })());
});
