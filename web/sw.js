// The page's service worker: keeps every file of one build in a cache of its own, answers from
// it first, so that after one visit the page loads, edits, saves and sends with no network. A new
// build brings a new worker (scripts/web writes the build's id below), whose cache replaces the
// old one.
'use strict';

const kBuild = '@BUILD@';
const kCache = `quelm-${kBuild}`;
// Every file of the build (scripts/web writes the list), and the page's address.
const kFiles = ['./', '@FILES@'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    // Fetched past the browser's HTTP cache, so that no file of an older build gets in.
    await cache.addAll(kFiles.map((file) => new Request(file, {cache: 'reload'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const kept = await cache.match(request, {ignoreSearch: true}) ||
                 (request.mode === 'navigate' ? await cache.match('./') : undefined);
    return kept || fetch(request);
  })());
});
