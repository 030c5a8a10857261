// The offline worker of the web app. The build writes `version` (a digest of every file)
// and `files` (every file of the build, relative to this worker) in front of this text.
// It caches every file on install and answers from that cache first, so after one visit the
// plate opens with no network at all; a new build brings a new cache, and of the older ones
// only the build just before stays.
/* global version, files */
const site = new URL('./', self.location.href);
// Copies of the app in other folders of the same site share the cache storage: each keeps
// to caches named after its own folder (a folder's path ends in "/", so none is a prefix of
// another's name).
const ownPrefix = `quillora ${site.pathname} `;
const cacheName = ownPrefix + version;
// Caches of builds that named them after the version alone.
const unscoped = /^quillora-[0-9a-f]{16}$/;

/**
 * Fills the new cache from the network, never from the browser's HTTP cache, which may still
 * hold files of an older build (a start page naming a script this build lacks). The worker
 * takes over only once every file is in the cache, answered in full; otherwise the install
 * fails, the old worker and its cache stay, and the next visit tries again.
 */
async function fill() {
  const cache = await caches.open(cacheName);
  try {
    await cache.addAll(files.map((file) => new Request(new URL(file, site).href, { cache: 'reload' })));
    for (const file of files) {
      const hit = await cache.match(new URL(file, site).href);
      if (!hit || !hit.ok || hit.redirected) throw new Error(`${file} is missing from the new offline cache`);
    }
  } catch (error) {
    await caches.delete(cacheName);
    throw error;
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(fill().then(() => self.skipWaiting()));
});

/** Whether an unscoped cache holds files of this folder only, so that it is this copy's. */
async function ownUnscoped(name) {
  const requests = await (await caches.open(name)).keys();
  return requests.every((request) => request.url.startsWith(site.href));
}

// Of this folder's older caches the newest stays, for a page that still runs that build
// (one in use keeps it until the next start) and fetches a file it has not needed yet.
self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      const names = await caches.keys();
      const older = names.filter((name) => name.startsWith(ownPrefix) && name !== cacheName);
      const stale = older.slice(0, -1);
      for (const name of names) if (unscoped.test(name) && (await ownUnscoped(name))) stale.push(name);
      await Promise.all(stale.map((name) => caches.delete(name)));
      await self.clients.claim();
    })(),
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

/** A file of the build before, kept for a page that still runs it. */
async function cachedBefore(url) {
  const names = (await caches.keys()).filter((name) => name.startsWith(ownPrefix) && name !== cacheName);
  for (const name of names.reverse()) {
    const hit = await (await caches.open(name)).match(url.href, { ignoreSearch: true });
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
      const hit = (await cached(cache, url)) ?? (event.request.mode === 'navigate' ? undefined : await cachedBefore(url));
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
