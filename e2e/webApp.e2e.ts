import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { writeOfflineWorker } from '../ui/build/offlineWorker.mjs';
import { decodePng, launchBrowser } from './harness/browser';
import { distDir } from './harness/server';
import { waitOpen } from './settingsPage';

/**
 * A plain static web server, as a user would host the site: each folder's files under its own
 * address prefix, read afresh at each request, 404 for anything else; with `fallback`, the
 * start page for any other address under a prefix, as single-page hosting answers. Every
 * request is logged as "METHOD path".
 */
interface Site {
  origin: string;
  /** The folder served at each prefix ("/a/"); a test may point a prefix at another. */
  folders: Record<string, string>;
  requests: string[];
  close(): Promise<void>;
}

interface SiteOptions {
  fallback?: boolean;
  cacheControl?: string;
  /** Answers HEAD with 405, as some hosts do. */
  refuseHead?: boolean;
}

const types: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.json': 'application/json',
  '.png': 'image/png',
  '.ttf': 'font/ttf',
  '.ico': 'image/vnd.microsoft.icon',
};

async function serveSite(folders: Record<string, string>, { fallback = false, cacheControl = 'no-cache', refuseHead = false }: SiteOptions = {}): Promise<Site> {
  const site = { folders, requests: [] as string[] } as Site;
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent((request.url ?? '/').split('?')[0]);
    site.requests.push(`${request.method} ${path}`);
    if (refuseHead && request.method === 'HEAD') return void response.writeHead(405).end();
    const prefix = Object.keys(site.folders).find((folder) => path.startsWith(folder));
    if (prefix === undefined) return void response.writeHead(404).end();
    const dir = site.folders[prefix];
    let file = normalize(join(dir, path.slice(prefix.length)));
    if (path.endsWith('/')) file = join(file, 'index.html');
    if (!file.startsWith(dir)) return void response.writeHead(404).end();
    if (!existsSync(file)) {
      if (!fallback) return void response.writeHead(404).end();
      file = join(dir, 'index.html');
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream', 'Cache-Control': cacheControl });
    response.end(readFileSync(file));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  site.origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  site.close = () =>
    new Promise<void>((done) => {
      server.closeAllConnections();
      server.close(() => done());
    });
  return site;
}

/** A copy of the build in a folder of its own. */
function copyOfBuild(): string {
  const dir = mkdtempSync(join(tmpdir(), 'quillora-site-'));
  cpSync(distDir, dir, { recursive: true });
  dirs.push(dir);
  return dir;
}

/**
 * Another build, as the next release would be: its start page marked with `name`, and its
 * script under a name of its own, as a changed script gets.
 */
function newBuild(name: string): string {
  const dir = copyOfBuild();
  const scripts = join(dir, '_bundle/static/js/web');
  const script = readdirSync(scripts).find((file) => file.startsWith('index-'))!;
  const renamed = script.replace('index-', `index-${name}-`);
  renameSync(join(scripts, script), join(scripts, renamed));
  const texts = readdirSync(dir, { recursive: true, encoding: 'utf8' }).filter((file) => /\.(html|js)$/.test(file) && file !== 'sw.js');
  for (const file of texts) {
    const text = readFileSync(join(dir, file), 'utf8').replaceAll(script, renamed);
    writeFileSync(join(dir, file), file === 'index.html' ? text.replace('<title></title>', `<title></title><meta name="build" content="${name}">`) : text);
  }
  writeOfflineWorker(dir);
  return dir;
}

/** The build the page shows, by its start page's mark; null for the original build. */
const buildShown = (page: Page) => page.evaluate(() => document.querySelector('meta[name="build"]')?.getAttribute('content') ?? null);

async function openControlled(browser: Browser, url: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'load' });
  // The worker has cached every file and serves this page.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, undefined, { timeout: 30_000 });
  return page;
}

async function expectPlate(page: Page): Promise<void> {
  await page.locator('[data-marker="0"]').waitFor();
  await page.getByText('Spacebar to open options').waitFor();
  expect(await page.evaluate(() => document.fonts.check('50px Ionicons'))).toBe(true);
}

/** The plate, with its script running: Space opens the sheet. */
async function expectWorkingPlate(page: Page): Promise<void> {
  await expectPlate(page);
  await page.keyboard.press('Space');
  await waitOpen(page);
  await page.getByTestId('modal-options').waitFor();
}

let browser: Browser;
const dirs: string[] = [];
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
});

describe.each(['/', '/quillora/'])('the web app served at %s', (prefix) => {
  let site: Site;
  beforeAll(async () => {
    site = await serveSite({ [prefix]: copyOfBuild() }, { fallback: true });
  });
  afterAll(async () => {
    await site?.close();
  });

  it('opens with no network after one visit, sheet and all', async () => {
    const page = await openControlled(browser, site.origin + prefix);
    await expectPlate(page);
    const files = JSON.parse(/const files = (\[.*\]);/.exec(readFileSync(join(site.folders[prefix], 'sw.js'), 'utf8'))![1]) as string[];
    const cached = await page.evaluate(async () => {
      const names = await caches.keys();
      return (await (await caches.open(names[0]!)).keys()).length;
    });
    expect(cached).toBe(files.length);
    // The control page is a plate's, and the large icons an installing browser's: the page
    // itself never fetches them.
    expect(files.filter((file) => file === './control.html' || file.includes('/control-'))).toEqual([]);
    expect(files.filter((file) => file.startsWith('./icons/'))).toEqual(['./icons/icon-192.png']);

    await page.context().setOffline(true);
    await page.reload({ waitUntil: 'load' });
    await expectWorkingPlate(page);

    // An address deeper than any page leads to the plate, offline as well.
    await page.goto(site.origin + prefix + 'settings/colour', { waitUntil: 'load' });
    await page.waitForURL(site.origin + prefix);
    await expectPlate(page);
    await page.context().close();
  });

  it('sends an address deeper than any page to the plate', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, serviceWorkers: 'block' });
    const page = await context.newPage();
    await page.goto(site.origin + prefix + 'settings/colour', { waitUntil: 'load' });
    await page.waitForURL(site.origin + prefix);
    await expectPlate(page);
    await context.close();
  });
});

/** The page's offline caches, oldest first. */
const cacheNames = (page: Page) => page.evaluate(() => caches.keys());

describe('a new build', () => {
  it('reaches phones past the HTTP cache: after one visit online the plate opens offline with it', async () => {
    // Static hosts often let browsers keep files for a while, so the HTTP cache still holds
    // the old start page, which names a script the new build lacks.
    const site = await serveSite({ '/': copyOfBuild() }, { cacheControl: 'max-age=600' });
    try {
      const page = await openControlled(browser, site.origin + '/');
      const [first] = await cacheNames(page);

      site.folders['/'] = newBuild('second');
      await page.reload({ waitUntil: 'load' });
      // The new worker takes over and the page loads once more, from the new cache.
      await page.waitForFunction(() => document.querySelector('meta[name="build"]') !== null, undefined, { timeout: 30_000 });
      await page.context().setOffline(true);
      await page.reload({ waitUntil: 'load' });
      await expectWorkingPlate(page);
      expect(await buildShown(page)).toBe('second');

      // Of the older caches only the build just before stays, for pages still running it.
      await page.context().setOffline(false);
      const [, second] = await cacheNames(page);
      site.folders['/'] = newBuild('third');
      await page.reload({ waitUntil: 'load' });
      await page.waitForFunction(() => document.querySelector('meta[name="build"]')?.getAttribute('content') === 'third', undefined, { timeout: 30_000 });
      const names = await cacheNames(page);
      expect(names).toHaveLength(2);
      expect(names).not.toContain(first);
      expect(names[0]).toBe(second);
      await page.context().close();
    } finally {
      await site.close();
    }
  });

  it('at one folder of a site leaves the copy at another folder working offline', async () => {
    const site = await serveSite({ '/a/': newBuild('a'), '/b/': newBuild('b') });
    try {
      const page = await openControlled(browser, site.origin + '/a/');
      await page.goto(site.origin + '/b/', { waitUntil: 'load' });
      await page.waitForFunction(() => navigator.serviceWorker.controller?.scriptURL.endsWith('/b/sw.js') === true, undefined, { timeout: 30_000 });
      expect(await cacheNames(page)).toHaveLength(2);

      await page.context().setOffline(true);
      for (const folder of ['a', 'b']) {
        await page.goto(`${site.origin}/${folder}/`, { waitUntil: 'load' });
        await expectWorkingPlate(page);
        expect(await buildShown(page)).toBe(folder);
      }
      await page.context().close();
    } finally {
      await site.close();
    }
  });

  it('never reloads a locked plate: it waits until the plate is unlocked and windowed', async () => {
    const site = await serveSite({ '/': copyOfBuild() });
    try {
      const page = await openControlled(browser, site.origin + '/');
      // A page the worker served, as any start after the first is.
      await page.reload({ waitUntil: 'load' });
      await expectPlate(page);
      await page.evaluate(() => ((window as { loadedOnce?: boolean }).loadedOnce = true));
      const locked = page.locator('[data-lock-overlay]');
      await page.keyboard.press('Control');
      await locked.waitFor({ state: 'attached' });

      site.folders['/'] = newBuild('second');
      const taken = page.evaluate(() => new Promise<void>((done) => navigator.serviceWorker.addEventListener('controllerchange', () => done())));
      await page.evaluate(async () => (await navigator.serviceWorker.getRegistration())!.update());
      await taken;
      // Still the same page, still locked: a round trip through the page after the take-over.
      expect(await page.evaluate(() => (window as { loadedOnce?: boolean }).loadedOnce)).toBe(true);
      expect(await locked.count()).toBe(1);
      expect(await buildShown(page)).toBeNull();

      await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
      await page.keyboard.press('Control');
      await page.waitForFunction(() => document.querySelector('meta[name="build"]')?.getAttribute('content') === 'second', undefined, { timeout: 30_000 });
      await expectWorkingPlate(page);
      await page.context().close();
    } finally {
      await site.close();
    }
  });
});

describe('an address deeper than any page, on a host that refuses HEAD', () => {
  /** Opens `path` of the site in a browser without the offline worker. */
  async function visit(site: Site, path: string) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, serviceWorkers: 'block' });
    const page = await context.newPage();
    await page.goto(site.origin + path, { waitUntil: 'load' });
    return page;
  }

  it('leads to the top of the site', async () => {
    const site = await serveSite({ '/quillora/': copyOfBuild() }, { fallback: true, refuseHead: true });
    try {
      const page = await visit(site, '/quillora/settings/colour');
      await page.waitForURL(site.origin + '/quillora/');
      await expectWorkingPlate(page);
      await page.context().close();
    } finally {
      await site.close();
    }
  });

  it('never leaves the site when its script is missing: it stays where it is', async () => {
    // A broken upload: the start page names a script the server lacks.
    const dir = copyOfBuild();
    const scripts = join(dir, '_bundle/static/js/web');
    const script = readdirSync(scripts).find((file) => file.startsWith('index-'))!;
    rmSync(join(scripts, script));
    const site = await serveSite({ '/quillora/': dir }, { fallback: true, refuseHead: true });
    try {
      const page = await visit(site, '/quillora/settings/colour');
      // It looks for the script in each folder up to the origin's top, finds it nowhere and
      // stays; a page that gives up on the site would ask for the origin's top instead.
      await expect
        .poll(() => site.requests.find((request) => request === `GET /_bundle/static/js/web/${script}` || request === 'GET /'), { timeout: 30_000 })
        .toBe(`GET /_bundle/static/js/web/${script}`);
      await page.waitForLoadState('networkidle');
      expect(page.url()).toBe(site.origin + '/quillora/settings/colour');
      expect(site.requests).not.toContain('GET /');
      await page.context().close();
    } finally {
      await site.close();
    }
  });
});

describe('the manifest', () => {
  it('parses, names icons that exist at their sizes, and makes the page installable', async () => {
    const dir = copyOfBuild();
    const site = await serveSite({ '/quillora/': dir });
    try {
      const manifest = JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8')) as {
        name: string;
        display: string;
        start_url: string;
        background_color: string;
        theme_color: string;
        icons: { src: string; sizes: string; purpose: string }[];
      };
      expect(manifest).toMatchObject({ name: 'Quillora', display: 'fullscreen', start_url: './', background_color: '#009933', theme_color: '#009933' });
      expect(manifest.icons.map((icon) => `${icon.sizes} ${icon.purpose}`)).toEqual(['192x192 any', '512x512 any', '512x512 maskable']);
      for (const icon of manifest.icons) {
        const response = await fetch(new URL(icon.src, `${site.origin}/quillora/`));
        expect(response.status, icon.src).toBe(200);
        const png = decodePng(Buffer.from(await response.arrayBuffer()));
        expect(`${png.width}x${png.height}`).toBe(icon.sizes);
      }

      const page = await openControlled(browser, site.origin + '/quillora/');
      const cdp = await page.context().newCDPSession(page);
      const { errors, url } = (await cdp.send('Page.getAppManifest')) as { errors: { message: string }[]; url: string };
      expect(url).toBe(`${site.origin}/quillora/manifest.json`);
      expect(errors).toEqual([]);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      // The test browser's contexts are private windows, which never install anything.
      expect(installabilityErrors.filter((error) => error.errorId !== 'in-incognito')).toEqual([]);
      await page.context().close();
    } finally {
      await site.close();
    }
  });
});
