import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchBrowser } from './harness/browser';
import { startFakePlate, type FakePlate } from './harness/fakePlate';

const key = '5f'.repeat(32);
const wait = { timeout: 10_000 };

let browser: Browser;
let page: Page | undefined;
let desk: FakePlate;
let stage: FakePlate;

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser.close());

beforeEach(async () => {
  desk = await startFakePlate(key, { background: '#0047BB', 'marker-type': 'tag' });
  stage = await startFakePlate(key, { lock: true });
  const port = Number(new URL(stage.origin).port);
  desk.plates = { self: 'desk', plates: [{ name: 'stage', address: '127.0.0.1', 'http-port': port, 'osc-port': 9000 }, { name: 'desk', address: '127.0.0.1', 'http-port': Number(new URL(desk.origin).port), self: true }] };
  stage.allowedOrigins = [desk.origin];
});
afterEach(async () => {
  await page?.context().close();
  page = undefined;
  await desk.close();
  await stage.close();
});

async function open(width = 1280, height = 800, storedKey?: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width, height } });
  if (storedKey) await context.addInitScript(`localStorage.setItem('quillora.controlKey', '${storedKey}')`);
  const opened = await context.newPage();
  await opened.goto(desk.origin + '/', { waitUntil: 'load' });
  return opened;
}

const card = (name: string) => page!.getByTestId('plate').filter({ hasText: name });
const swatch = (name: string) => card(name).getByTestId('swatch').evaluate((el) => getComputedStyle(el).backgroundColor);
const details = (name: string) => card(name).getByTestId('details');

async function waitFor<T>(read: () => T | Promise<T>, expected: T): Promise<void> {
  const until = Date.now() + wait.timeout;
  for (;;) {
    const value = await read();
    if (JSON.stringify(value) === JSON.stringify(expected) || Date.now() > until) return expect(value).toEqual(expected);
    await new Promise((done) => setTimeout(done, 50));
  }
}

describe('the control page', () => {
  it('asks for the key once, keeps it, and lists this plate and the plates found', async () => {
    page = await open();
    const field = page.getByLabel('Key of the plates');
    await field.fill('not a key');
    await page.getByRole('button', { name: 'Use key' }).click();
    await page.getByText('A key is 64 hexadecimal digits.').waitFor(wait);
    expect(desk.requests).toEqual([]);

    await field.fill(key.toUpperCase());
    await page.getByRole('button', { name: 'Use key' }).click();
    await details('desk').getByText('tag markers, pattern1, unlocked').waitFor(wait);
    await details('stage').getByText('add markers, pattern1, locked').waitFor(wait);
    expect(await page.getByTestId('plate').allTextContents()).toEqual([expect.stringMatching(/^desk/), expect.stringMatching(/^stage/)]);
    expect(await swatch('desk')).toBe('rgb(0, 71, 187)');
    expect(await swatch('stage')).toBe('rgb(0, 153, 51)');
    // The stream got the key as an offered protocol beside the one the server picks.
    await waitFor(() => stage.sockets.length > 0, true);
    expect(stage.sockets[0]).toEqual(['quillora', `quillora-key.${key}`]);

    await page.reload({ waitUntil: 'load' });
    await details('stage').getByText('locked').waitFor(wait);
    await expect(page.getByLabel('Key of the plates').count()).resolves.toBe(0);
  });

  it('sets one plate, then the chosen few, and shows changes made at a plate', async () => {
    page = await open(1280, 800, key);
    await details('stage').getByText('locked').waitFor(wait);
    await expect(page.getByRole('button', { name: 'Background red' }).isDisabled()).resolves.toBe(true);

    await card('stage').getByRole('checkbox').check();
    await page.getByTestId('target-count').getByText('Set 1 plate').waitFor(wait);
    await page.getByRole('button', { name: 'Background red' }).click();
    await waitFor(() => swatch('stage'), 'rgb(255, 0, 0)');
    expect(stage.requests.filter((r) => r.startsWith('PATCH'))).toEqual(['PATCH /state {"background":"#ff0000"}']);
    expect(desk.requests.filter((r) => !r.startsWith('GET'))).toEqual([]);

    await page.getByRole('button', { name: 'Choose all' }).click();
    await page.getByRole('button', { name: 'Unlock', exact: true }).click();
    await page.getByRole('button', { name: 'ellipse' }).click();
    await details('desk').getByText('ellipse markers, pattern1, unlocked').waitFor(wait);
    await details('stage').getByText('ellipse markers, pattern1, unlocked').waitFor(wait);
    await page.getByRole('button', { name: 'Reset' }).click();
    await waitFor(() => swatch('desk'), 'rgb(0, 153, 51)');
    await waitFor(() => swatch('stage'), 'rgb(0, 153, 51)');

    // A change from a plate's own keys or sheet arrives on its stream.
    desk.changeLocally({ lock: true, fullscreen: true });
    await details('desk').getByText('add markers, pattern1, locked, fullscreen').waitFor(wait);
  });

  it('says on the card when a plate refuses the key or cannot be reached', async () => {
    await stage.close();
    page = await open(1280, 800, 'ab'.repeat(32));
    // Without the key the plate gives no list, and this plate goes by its address.
    await card('127.0.0.1').getByRole('alert').getByText('key refused').waitFor(wait);
    expect(desk.requests).toEqual([]);
    await page.getByRole('button', { name: 'Forget key' }).click();
    await page.getByLabel('Key of the plates').fill(key);
    await page.getByRole('button', { name: 'Use key' }).click();
    await details('desk').getByText('tag markers').waitFor(wait);
    await card('stage').getByRole('alert').getByText('not reachable').waitFor(wait);
  });

  it("shows on this plate's card why one of its servers could not start", async () => {
    const inUse = { port: 9000, listening: false, error: 'OSC port 9000 cannot be used: in use by another program', cause: 'in use by another program' };
    const control = { on: true, name: 'desk', osc: inUse, oscTcp: inUse, http: { port: 9080, listening: true } };
    desk.plates = { ...(desk.plates as object), control };
    page = await open(1280, 800, key);
    await details('desk').getByText('tag markers').waitFor(wait);
    await waitFor(() => card('desk').getByRole('alert').allTextContents(), [
      'OSC port 9000: in use by another program',
      'OSC over TCP port 9000: in use by another program',
    ]);
    expect(await card('stage').getByRole('alert').count()).toBe(0);
  });

  it('fits a phone: nothing runs off the side and every control can be reached', async () => {
    page = await open(360, 740, key);
    await details('stage').getByText('locked').waitFor(wait);
    await card('desk').getByRole('checkbox').check();
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(360);
    const reset = page.getByRole('button', { name: 'Reset' });
    await reset.scrollIntoViewIfNeeded();
    const box = (await reset.boundingBox())!;
    expect(box.x + box.width).toBeLessThanOrEqual(360);
    expect(box.height).toBeGreaterThanOrEqual(44);
    await page.getByRole('button', { name: 'Lock', exact: true }).click();
    await details('desk').getByText('locked').waitFor(wait);
  });
});
