// The offline worker of the web app. The build writes `version` (a digest of every file)
// and `files` (every file of the build, relative to this worker) in front of this text.
// It caches every file on install and answers from that cache first, so after one visit the
// plate opens with no network at all; a new build brings a new cache and the old one goes.
/* global version, files */
const cacheName = `quillora-${version}`;
const site = new URL('./', self.location.href);

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(cacheName)
      .then((cache) => cache.addAll(files.map((file) => new URL(file, site).href)))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('quillora-') && name !== cacheName).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

/** The cached file that answers an address of the site: pages may be named without ".html". */
async function cached(cache, url) {
  const path = url.pathname;
  const tries = [url.origin + path];
  if (path.endsWith('/')) tries.push(url.origin + path + 'index.html');
  else if (!/\.[a-z0-9]+$/i.test(path)) tries.push(url.origin + path + '.html');
  for (const address of tries) {
    const hit = await cache.match(address, { ignoreSearch: true });
    if (hit) return hit;
  }
  return undefined;
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== site.origin || !url.pathname.startsWith(site.pathname)) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(cacheName);
      const hit = await cached(cache, url);
      if (hit) return hit;
      try {
        return await fetch(event.request);
      } catch (error) {
        // Offline, an address the site lacks: pages get the start page, which routes by
        // address; below a folder its relative addresses would miss, so it is the site's top.
        if (event.request.mode === 'navigate') {
          if (url.pathname.slice(site.pathname.length).includes('/')) return Response.redirect(site.href, 302);
          const start = await cache.match(new URL('index.html', site).href);
          if (start) return start;
        }
        throw error;
      }
    })(),
  );
});
