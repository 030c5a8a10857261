import { createHmac } from 'node:crypto';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { fakeJoin, fakeJoinAddresses } from './fakeHost';
import { launchBrowser } from './harness/browser';
import { defaultFields, startFakeStation, type FakeStation } from './harness/fakeStation';
import { readQr } from './harness/qrReader';

const key = '5f'.repeat(32);
const pageKey = createHmac('sha256', key).update('quillora control page').digest('hex');
const wait = { timeout: 10_000 };

let browser: Browser;
let page: Page | undefined;
let desk: FakeStation;
let stage: FakeStation;

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser.close());

const port = (station: FakeStation) => Number(new URL(station.origin).port);
const listed = (name: string, station: FakeStation) => ({ name, address: '127.0.0.1', 'http-port': port(station), 'osc-port': 9000, proven: true });

beforeEach(async () => {
  desk = await startFakeStation(key, { 'marker-type': 'tag' });
  stage = await startFakeStation(key, { lock: true });
  desk.hub = {
    join: fakeJoin(fakeJoinAddresses[0]),
    nextJoins: [fakeJoin(fakeJoinAddresses[1])],
    devices: { 'phone-1': { online: true, state: { ...defaultFields, background: '#0047bb' } }, 'tablet-1': { online: false, state: { ...defaultFields } } },
  };
  stage.hub = { join: null, nextJoins: [], devices: { 'phone-2': { online: true, state: { ...defaultFields, 'marker-type': 'square' } } } };
  // This station finds stage and, published by stage, the device joined to it.
  desk.list = { self: 'desk', plates: [listed('stage', stage), { ...listed('phone-2', stage), via: 'stage', online: true }] };
  stage.allowedOrigins = [desk.origin];
});
afterEach(async () => {
  await page?.context().close();
  page = undefined;
  await Promise.all([desk.close(), stage.close()]);
});

async function open(): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  await context.addInitScript(`localStorage.setItem('quillora.pageKey', ${JSON.stringify(pageKey)})`);
  const opened = await context.newPage();
  await opened.goto(desk.origin + '/', { waitUntil: 'load' });
  return opened;
}

const card = (name: string) => page!.getByTestId('station').filter({ has: page!.getByText(name, { exact: true }) });
const device = (title: string) => page!.getByTestId('device').filter({ has: page!.getByText(title, { exact: true }) });
const swatch = (title: string) => device(title).getByTestId('swatch').evaluate((el) => getComputedStyle(el).backgroundColor);
const patches = (station: FakeStation) => station.requests.filter((r) => r.startsWith('PATCH'));

async function waitFor<T>(read: () => T | Promise<T>, expected: T): Promise<void> {
  const until = Date.now() + wait.timeout;
  for (;;) {
    const value = await read();
    if (JSON.stringify(value) === JSON.stringify(expected) || Date.now() > until) return expect(value).toEqual(expected);
    await new Promise((done) => setTimeout(done, 50));
  }
}

describe("the control page's devices", () => {
  it('lists each device under its hub, online or away, and sets it through its hub alone and with the others', async () => {
    page = await open();
    await card('desk').getByTestId('device').first().waitFor(wait);
    await waitFor(() => card('desk').getByTestId('device').allTextContents(), [
      'phone-1 via deskRemoveadd markers, pattern1, unlockedOnline',
      // Away: what it showed last, as its hub remembers it.
      'tablet-1 via deskRemoveadd markers, pattern1, unlockedAway: not connected to its hub',
    ]);
    await device('phone-2 via stage').getByTestId('device-details').getByText('square markers, pattern1, unlocked').waitFor(wait);
    expect(await device('phone-2 via stage').getByRole('button', { name: 'Remove' }).count()).toBe(0);
    expect(await swatch('phone-1 via desk')).toBe('rgb(0, 71, 187)');
    await expect(device('tablet-1 via desk').getByRole('checkbox').isDisabled()).resolves.toBe(true);

    // One device: the change goes to its hub's /plates/<name>/state, and nowhere else.
    await device('phone-1 via desk').getByRole('checkbox').check();
    await page.getByTestId('target-count').getByText('Set 1 plate').waitFor(wait);
    await page.getByRole('button', { name: 'Background red' }).click();
    await waitFor(() => swatch('phone-1 via desk'), 'rgb(255, 0, 0)');
    expect(patches(desk)).toEqual(['PATCH /plates/phone-1/state {"background":"#ff0000"}']);
    expect(patches(stage)).toEqual([]);

    // All: every station and every device online, each device through its own hub.
    await page.getByRole('button', { name: 'Choose all' }).click();
    await page.getByTestId('target-count').getByText('Set 4 plates').waitFor(wait);
    await page.getByRole('button', { name: 'ellipse' }).click();
    await device('phone-2 via stage').getByTestId('device-details').getByText('ellipse markers, pattern1, unlocked').waitFor(wait);
    await waitFor(() => patches(desk).slice(1).sort(), ['PATCH /plates/phone-1/state {"marker-type":"ellipse"}', 'PATCH /state {"marker-type":"ellipse"}']);
    await waitFor(() => patches(stage).sort(), ['PATCH /plates/phone-2/state {"marker-type":"ellipse"}', 'PATCH /state {"marker-type":"ellipse"}']);
    expect(desk.requests.some((r) => r.includes('tablet-1'))).toBe(false);
    await page.getByRole('button', { name: 'Reset' }).click();
    await waitFor(() => swatch('phone-1 via desk'), 'rgb(0, 153, 51)');
    expect(stage.requests).toContain('POST /plates/phone-2/reset');

    // Its hub gone, a device cannot be reached either, whatever the list said of it.
    await stage.close();
    await device('phone-2 via stage').getByRole('alert').getByText('Not reachable through stage').waitFor(wait);
  });

  it("shows this station's join address with a QR code that reads as it, makes a new one, and removes a device once asked", async () => {
    page = await open();
    const address = page.getByTestId('join-address');
    await address.getByText(fakeJoinAddresses[0]).waitFor(wait);
    const code = page.getByTestId('join-qr');
    await code.scrollIntoViewIfNeeded();
    expect(readQr(await code.screenshot({ type: 'png' }))).toBe(fakeJoinAddresses[0]);

    await page.getByRole('button', { name: 'New join code' }).click();
    await address.getByText(fakeJoinAddresses[1]).waitFor(wait);
    expect(readQr(await code.screenshot({ type: 'png' }))).toBe(fakeJoinAddresses[1]);
    expect(desk.requests).toContain('POST /join/new');

    // Removal asks first: Cancel (where Remove was) or a few seconds untouched leave the device.
    const row = device('tablet-1 via desk');
    const question = row.getByRole('group', { name: 'Remove tablet-1?' });
    await row.getByRole('button', { name: 'Remove tablet-1' }).click();
    await question.getByText('Remove tablet-1?').waitFor();
    for (const name of ['Yes, remove tablet-1', 'Cancel']) {
      const box = await question.getByRole('button', { name }).boundingBox();
      expect(box && box.width >= 44 && box.height >= 44, name).toBe(true);
    }
    await question.getByRole('button', { name: 'Cancel' }).click();
    await question.waitFor({ state: 'detached' });
    await row.getByRole('button', { name: 'Remove tablet-1' }).click();
    await question.waitFor();
    await question.waitFor({ state: 'detached', timeout: 15_000 });
    expect(desk.requests).not.toContain('DELETE /plates/tablet-1');

    await row.getByRole('button', { name: 'Remove tablet-1' }).click();
    await question.getByRole('button', { name: 'Yes, remove tablet-1' }).click();
    await waitFor(() => card('desk').getByTestId('device').count(), 1);
    expect(desk.requests).toContain('DELETE /plates/tablet-1');
    // Still gone after the next list.
    await new Promise((done) => setTimeout(done, 2500));
    expect(await card('desk').getByTestId('device').count()).toBe(1);
    expect(await page.getByRole('alert').count()).toBe(0);
  });
});
