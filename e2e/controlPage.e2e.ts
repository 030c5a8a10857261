import { createHmac } from 'node:crypto';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchBrowser } from './harness/browser';
import { startFakeStation, type FakeStation } from './harness/fakeStation';

const key = '5f'.repeat(32);
const pageKey = createHmac('sha256', key).update('quillora control page').digest('hex');
const wait = { timeout: 10_000 };

let browser: Browser;
let page: Page | undefined;
let desk: FakeStation;
let stage: FakeStation;
const others: FakeStation[] = [];

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser.close());

const listed = (name: string, station: FakeStation, proven = true) => ({ name, address: '127.0.0.1', 'http-port': Number(new URL(station.origin).port), 'osc-port': 9000, proven });

beforeEach(async () => {
  desk = await startFakeStation(key, { background: '#0047BB', 'marker-type': 'tag' });
  stage = await startFakeStation(key, { lock: true });
  desk.list = { self: 'desk', plates: [listed('stage', stage), { ...listed('desk', desk), self: true }] };
  stage.allowedOrigins = [desk.origin];
});
afterEach(async () => {
  await page?.context().close();
  page = undefined;
  await Promise.all([desk.close(), stage.close(), ...others.splice(0).map((station) => station.close())]);
});

async function open(width = 1280, height = 800, stored?: Record<string, string>): Promise<Page> {
  const context = await browser.newContext({ viewport: { width, height } });
  if (stored) await context.addInitScript(`Object.entries(${JSON.stringify(stored)}).forEach(([k, v]) => localStorage.setItem(k, v))`);
  const opened = await context.newPage();
  await opened.goto(desk.origin + '/', { waitUntil: 'load' });
  return opened;
}
const withKey = { 'quillora.pageKey': pageKey };

const card = (name: string) => page!.getByTestId('station').filter({ has: page!.getByText(name, { exact: true }) });
const swatch = (name: string) => card(name).getByTestId('swatch').evaluate((el) => getComputedStyle(el).backgroundColor);
const details = (name: string) => card(name).getByTestId('details');
const reach = (name: string) => card(name).getByTestId('reach');

async function waitFor<T>(read: () => T | Promise<T>, expected: T, timeout = wait.timeout): Promise<void> {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await read();
    if (JSON.stringify(value) === JSON.stringify(expected) || Date.now() > until) return expect(value).toEqual(expected);
    await new Promise((done) => setTimeout(done, 50));
  }
}

/** Nothing a station heard may carry the key or the page key. */
function expectNothingSecret(...stations: FakeStation[]) {
  for (const station of stations) {
    for (const heard of station.heard) {
      expect(heard).not.toContain(key);
      expect(heard).not.toContain(pageKey);
    }
  }
}

describe('the control page', () => {
  it('asks for the key once, keeps only the page key, and lists this station and the stations found', async () => {
    page = await open(1280, 800, { 'quillora.controlKey': key });
    // What an older page kept, the key itself, is gone from the storage.
    await waitFor(() => page!.evaluate(() => localStorage.getItem('quillora.controlKey')), null);
    const field = page.getByLabel('Key of the plates');
    await field.fill('not a key');
    await page.getByRole('button', { name: 'Use key' }).click();
    await page.getByText('A key is 64 hexadecimal digits.').waitFor(wait);
    expect(desk.heard.filter((r) => !r.startsWith('GET /'))).toEqual([]);

    await field.fill(key.toUpperCase());
    await page.getByRole('button', { name: 'Use key' }).click();
    await details('desk').getByText('tag markers, pattern1, unlocked').waitFor(wait);
    await details('stage').getByText('add markers, pattern1, locked').waitFor(wait);
    await reach('stage').getByText(/^Live, last seen \d\d:\d\d:\d\d$/).waitFor(wait);
    expect(await page.getByTestId('station').allTextContents()).toEqual([expect.stringMatching(/^desk/), expect.stringMatching(/^stage/)]);
    expect(await swatch('desk')).toBe('rgb(0, 71, 187)');
    expect(await swatch('stage')).toBe('rgb(0, 153, 51)');
    expect(await page.evaluate(() => ({ ...localStorage }))).toEqual({ 'quillora.pageKey': pageKey });
    // The stream got a signature as an offered protocol beside the one the server picks.
    await waitFor(() => stage.sockets.length > 0, true);
    expect(stage.sockets[0]).toEqual(['quillora', expect.stringMatching(/^quillora-auth\.[0-9a-f]{64}\.\d+\.[0-9a-f]{64}$/)]);
    expectNothingSecret(desk, stage);

    await page.reload({ waitUntil: 'load' });
    await details('stage').getByText('locked').waitFor(wait);
    await expect(page.getByLabel('Key of the plates').count()).resolves.toBe(0);
  });

  it('sets one station, then the chosen few, and shows changes made at a station', async () => {
    page = await open(1280, 800, withKey);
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

    // A change from a station's own keys or sheet arrives on its stream.
    desk.changeLocally({ lock: true, fullscreen: true });
    await details('desk').getByText('add markers, pattern1, locked, fullscreen').waitFor(wait);
    expectNothingSecret(desk, stage);
  });

  it('shows every frame of a Lock, whatever order its answer comes in', async () => {
    page = await open(1280, 800, withKey);
    await details('stage').getByText('locked').waitFor(wait);
    await page.getByRole('button', { name: 'Choose all' }).click();
    // The answers, made before the fullscreen that follows the lock, arrive after its frame.
    const answers = [desk.holdAnswers(), stage.holdAnswers()];
    await page.getByRole('button', { name: 'Lock', exact: true }).click();
    await details('desk').getByText('tag markers, pattern1, locked, fullscreen').waitFor(wait);
    await waitFor(() => desk.requests.filter((r) => r.startsWith('PATCH')).length, 1);
    answers.forEach((held) => held.release());
    await new Promise((done) => setTimeout(done, 500));
    expect(await details('desk').textContent()).toBe('tag markers, pattern1, locked, fullscreen');
    expect(await details('stage').textContent()).toBe('add markers, pattern1, locked, fullscreen');
  });

  it('says on the card, in plain view, when a station cannot prove the key or cannot be reached', async () => {
    await stage.close();
    page = await open(1280, 800, { 'quillora.pageKey': 'ab'.repeat(32) });
    // With another set's page key this station proves nothing, gives no list and goes by its address.
    await card('127.0.0.1').getByRole('alert').getByText(/^Not proven: it does not hold this set’s key/).waitFor(wait);
    expect(desk.requests).toEqual([]);
    await page.getByRole('button', { name: 'Forget key' }).click();
    await page.getByLabel('Key of the plates').fill(key);
    await page.getByRole('button', { name: 'Use key' }).click();
    await details('desk').getByText('tag markers').waitFor(wait);
    const gone = card('stage').getByRole('alert').getByText('Gone: not reachable');
    await gone.waitFor(wait);
    const style = await gone.evaluate((el) => ({ weight: getComputedStyle(el).fontWeight, size: parseFloat(getComputedStyle(el).fontSize) }));
    expect(Number(style.weight)).toBeGreaterThanOrEqual(700);
    expect(style.size).toBeGreaterThanOrEqual(16);
  });

  it('never gives a station that announces itself but cannot prove the key anything of it', async () => {
    const spoof = await startFakeStation('00'.repeat(32));
    const stale = await startFakeStation('00'.repeat(32));
    others.push(spoof, stale);
    spoof.allowedOrigins = [desk.origin];
    stale.allowedOrigins = [desk.origin];
    // One this station could not prove; one it proved once, though another now answers there.
    desk.list = { self: 'desk', plates: [listed('stage', stage), listed('spoof', spoof, false), listed('stale', stale, true)] };
    page = await open(1280, 800, withKey);
    await details('stage').getByText('locked').waitFor(wait);
    await reach('spoof').getByText('Not proven: it does not hold this set’s key. Nothing is sent to it.').waitFor(wait);
    await reach('stale').getByText('Not proven: it does not hold this set’s key. Nothing is sent to it.').waitFor(wait);
    expect(await reach('stale').getAttribute('role')).toBe('alert');
    await expect(card('spoof').getByRole('checkbox').isDisabled()).resolves.toBe(true);

    await page.getByRole('button', { name: 'Choose all' }).click();
    await page.getByTestId('target-count').getByText('Set 2 plates').waitFor(wait);
    await page.getByRole('button', { name: 'Lock', exact: true }).click();
    await details('desk').getByText('locked').waitFor(wait);
    await details('stage').getByText('locked').waitFor(wait);
    await new Promise((done) => setTimeout(done, 1000));
    expect(spoof.heard).toEqual([]);
    // The other was asked for a session, and nothing after it could not prove the key.
    expect(stale.heard.length).toBeGreaterThan(0);
    for (const heard of stale.heard) {
      expect(heard).toMatch(/^(OPTIONS|POST) \/session /);
      expect(heard).not.toMatch(/authorization|quillora-auth|upgrade/i);
    }
    expect(stale.requests).toEqual([]);
    expect(stale.sockets).toEqual([]);
    expectNothingSecret(spoof, stale, desk, stage);
  });

  it('keeps the picture true: stations come and go without a reload, and a silent one turns stale', async () => {
    page = await open(1280, 800, withKey);
    await reach('stage').getByText(/^Live/).waitFor(wait);
    const late = await startFakeStation(key, { 'marker-type': 'square' });
    others.push(late);
    late.allowedOrigins = [desk.origin];
    desk.list = { self: 'desk', plates: [listed('stage', stage), listed('late', late)] };
    await details('late').getByText('square markers').waitFor(wait);
    await reach('late').getByText(/^Live/).waitFor(wait);

    // No word for a while, nothing closed: stale, with when it was last seen.
    stage.silence();
    await reach('stage').getByText(/^Stale: no word from it, last seen \d\d:\d\d:\d\d$/).waitFor({ timeout: 15_000 });
    expect(await details('stage').textContent()).toBe('add markers, pattern1, locked');

    // Closed: gone, soon, though the list still names it.
    await late.close();
    await reach('late').getByText(/^Gone: not reachable, last seen/).waitFor({ timeout: 5000 });
    // No longer listed: gone from the network, still shown for a while.
    desk.list = { self: 'desk', plates: [listed('stage', stage)] };
    await reach('late').getByText(/^Gone: no longer on the network/).waitFor(wait);
  });

  it("shows on this station's card why one of its servers could not start", async () => {
    const inUse = { port: 9000, listening: false, error: 'OSC port 9000 cannot be used: in use by another program', cause: 'in use by another program' };
    const control = { on: true, name: 'desk', osc: inUse, oscTcp: inUse, http: { port: 9080, listening: true } };
    desk.list = { ...(desk.list as object), control };
    page = await open(1280, 800, withKey);
    await details('desk').getByText('tag markers').waitFor(wait);
    await waitFor(() => card('desk').getByRole('alert').allTextContents(), [
      'OSC port 9000: in use by another program',
      'OSC over TCP port 9000: in use by another program',
    ]);
    expect(await card('stage').getByRole('alert').count()).toBe(0);
  });

  it('fits a phone: nothing runs off the side and every control can be reached', async () => {
    page = await open(360, 740, withKey);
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
