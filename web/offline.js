// The page's offline copy (its service worker): every file of the page,
// as files.json names them, is kept on the first visit; each later request
// goes to the network first, so a rebuilt page is seen at once, and to the
// copy only when the network gives no answer.
'use strict';

const copyName = 'velunda-page';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const copy = await caches.open(copyName);
    const sizes = await (await fetch('files.json', {cache: 'no-cache'})).json();
    await copy.addAll(['./', 'files.json', ...Object.keys(sizes)]);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    try {
      const response = await fetch(request);
      if (response.ok) {
        const kept = response.clone();
        event.waitUntil(caches.open(copyName).then((copy) => copy.put(request, kept)));
      }
      return response;
    } catch (error) {
      const kept = await caches.match(request, {ignoreSearch: true});
      if (kept) return kept;
      throw error;
    }
  })());
});
