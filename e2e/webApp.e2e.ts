import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
 * A plain static web server, as a user would host the site: files of one folder under one
 * address prefix, read afresh at each request, 404 for anything else; with `fallback`, the
 * start page for any other address under the prefix, as single-page hosting answers.
 */
interface Site {
  origin: string;
  dir: string;
  close(): Promise<void>;
}

const types: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.json': 'application/json',
  '.png': 'image/png',
  '.ttf': 'font/ttf',
  '.ico': 'image/vnd.microsoft.icon',
};

async function serveSite(dir: string, prefix: string, { fallback = false } = {}): Promise<Site> {
  const site = { dir } as Site;
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent((request.url ?? '/').split('?')[0]);
    if (!path.startsWith(prefix)) return void response.writeHead(404).end();
    let file = normalize(join(site.dir, path.slice(prefix.length)));
    if (path.endsWith('/')) file = join(file, 'index.html');
    if (!file.startsWith(site.dir)) return void response.writeHead(404).end();
    if (!existsSync(file)) {
      if (!fallback) return void response.writeHead(404).end();
      file = join(site.dir, 'index.html');
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-cache' });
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
  return dir;
}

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
    const dir = copyOfBuild();
    dirs.push(dir);
    site = await serveSite(dir, prefix, { fallback: true });
  });
  afterAll(async () => {
    await site?.close();
  });

  it('opens with no network after one visit, sheet and all', async () => {
    const page = await openControlled(browser, site.origin + prefix);
    await expectPlate(page);
    const files = JSON.parse(/const files = (\[.*\]);/.exec(readFileSync(join(site.dir, 'sw.js'), 'utf8'))![1]) as string[];
    const cached = await page.evaluate(async () => {
      const names = await caches.keys();
      return (await (await caches.open(names[0]!)).keys()).length;
    });
    expect(cached).toBe(files.length);

    await page.context().setOffline(true);
    await page.reload({ waitUntil: 'load' });
    await expectPlate(page);
    await page.keyboard.press('Space');
    await waitOpen(page);
    await page.getByTestId('modal-options').waitFor();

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

describe('a new build', () => {
  it('replaces the old cache on the next visit, leaving nothing of it behind', async () => {
    const first = copyOfBuild();
    dirs.push(first);
    const site = await serveSite(first, '/');
    try {
      const page = await openControlled(browser, site.origin + '/');
      const before = await page.evaluate(() => caches.keys());
      expect(before).toHaveLength(1);

      // The second build differs from the first in one file, the start page.
      const second = copyOfBuild();
      dirs.push(second);
      const index = join(second, 'index.html');
      writeFileSync(index, readFileSync(index, 'utf8').replace('<title></title>', '<title></title><meta name="build" content="second">'));
      writeOfflineWorker(second);
      site.dir = second;

      await page.reload({ waitUntil: 'load' });
      // The new worker takes over and the page loads once more, from the new cache.
      await page.waitForFunction(() => document.querySelector('meta[name="build"]') !== null, undefined, { timeout: 30_000 });
      await expectPlate(page);
      const after = await page.evaluate(() => caches.keys());
      expect(after).toHaveLength(1);
      expect(after[0]).not.toBe(before[0]);
      await page.context().close();
    } finally {
      await site.close();
    }
  });
});

describe('the manifest', () => {
  it('parses, names icons that exist at their sizes, and makes the page installable', async () => {
    const dir = copyOfBuild();
    dirs.push(dir);
    const site = await serveSite(dir, '/quillora/');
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
