// Keeps the whole site in the browser's cache, so that a second visit plays with no network. The build
// writes the list of files and a name that changes with their contents; a new build's worker replaces
// the old cache once it has the new one complete.
'use strict';
const CACHE = 'bottleline-@BL_SITE_HASH@';
const FILES = [@BL_SITE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n.startsWith('bottleline-') && n !== CACHE).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

// What is not in the list (a language's own files, fetched only by a player of that language) is kept once
// it has been fetched.
function fetchAndKeep(request) {
  return fetch(request).then((response) => {
    if (response.ok && response.type === 'basic' && /\/lang\//.test(new URL(request.url).pathname)) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The online services' answers are never the cache's.
  if (new URL(request.url).pathname.startsWith('/v1/')) return;
  event.respondWith(
    caches.open(CACHE)
      .then((cache) => cache.match(request, { ignoreSearch: true }))
      .then((hit) => hit || fetchAndKeep(request)));
});
