// The page's service worker: keeps every file of one build in a cache of its own and answers
// from it first, so that after one visit the page loads, edits, saves and sends with no network.
// scripts/web writes the build's id and each file's SHA-256 below. The files are taken from the
// browser's HTTP cache where the page has just loaded them (a first visit fetches each file
// once), and fetched again only where the kept copy is not this build's. A new build brings a
// new worker, which takes over at once (until the browser lets it, the old one answers from the
// new copy); the page then says a new version is ready, and its next load is the new build.
'use strict';

const kBuild = '@BUILD@';
const kCache = `quelm-${kBuild}`;
// Where the page keeps when and which build it kept (read by the page's offline.js).
const kKeptEntry = 'quelm-kept.json';
const kFiles = {'@FILES@': ''};

const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

// The response for `file` whose body has the build's digest: from the HTTP cache, else from the
// network.
async function buildFile(file) {
  for (const mode of ['force-cache', 'reload']) {
    const response = await fetch(file, {cache: mode});
    if (!response.ok) continue;
    const body = await response.clone().arrayBuffer();
    if (hex(await crypto.subtle.digest('SHA-256', body)) === kFiles[file]) return response;
  }
  throw new Error(`${file} is not the file of build ${kBuild}`);
}

// The pages open now may run another build (or none yet): they say what is kept now.
async function tellPages() {
  for (const client of await self.clients.matchAll({includeUncontrolled: true}))
    client.postMessage({kept: kBuild});
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    await Promise.all(Object.keys(kFiles).map(async (file) => {
      const response = await buildFile(file);
      if (file === 'index.html') await cache.put('./', response.clone());
      await cache.put(file, response);
    }));
    await cache.put(kKeptEntry, new Response(JSON.stringify({build: kBuild, keptAt: Date.now()}),
                                             {headers: {'Content-Type': 'application/json'}}));
    await tellPages();
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('quelm-') && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
    await tellPages();
  })());
});

// The newest complete copy: that of a newer build whose worker has kept every file but waits to
// take over (the browser may hold it back while this one is busy), else this build's.
async function newestCopy() {
  const names = (await caches.keys()).filter((name) => name.startsWith('quelm-')).reverse();
  for (const name of names) {
    const cache = await caches.open(name);
    if (await cache.match(kKeptEntry)) return cache;
  }
  return caches.open(kCache);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  // The page asking whether its server answers: to the network, never held by this worker.
  if (url.pathname === new URL(self.location.href).pathname) return;
  event.respondWith((async () => {
    const cache = await newestCopy();
    const kept = await cache.match(request, {ignoreSearch: true});
    if (kept) return kept;
    if (request.mode === 'navigate') {
      // A path under the page that names none of its files (a deep link, a bookmark of an older
      // layout): the page itself, at its own address, so that its files resolve.
      const file = url.pathname.slice(scope.pathname.length);
      if (!(file in kFiles)) return Response.redirect(scope.href, 302);
    }
    return fetch(request);
  })());
});
