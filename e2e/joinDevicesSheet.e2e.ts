import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { fakeJoinAddresses, hostState, openWithHost } from './fakeHost';
import { readQr } from './harness/qrReader';
import { useBrowserSuite } from './harness/suite';
import { openSheet } from './settingsPage';

let page: Page;
const suite = useBrowserSuite();
afterEach(async () => {
  await page?.context().close();
});

const address = () => page.getByTestId('join-address').textContent();
/** What the join QR code reads as, by zbarimg from its own pixels. */
async function qrText(): Promise<string> {
  const code = page.getByTestId('join-qr');
  await code.scrollIntoViewIfNeeded();
  return readQr(await code.screenshot({ type: 'png' }));
}
const deviceRows = () => page.getByTestId('device').allTextContents();

describe("the sheet's joining of devices", () => {
  it('shows the join address and a QR code that reads as it, makes a new code, follows devices joining, and removes one once asked', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    await openSheet(page);
    const toggle = page.getByTestId('switch-control');
    await toggle.scrollIntoViewIfNeeded();
    // Nothing to join while set control is off.
    expect(await page.getByText('Join a phone').count()).toBe(0);
    await toggle.click();

    await expect.poll(address).toBe(fakeJoinAddresses[0]);
    expect(await qrText()).toBe(fakeJoinAddresses[0]);
    expect(await page.getByTestId('join-validity').textContent()).toMatch(/^Valid until \d\d:\d\d tomorrow$/);
    const shown = page.getByTestId('join-address');
    expect(await shown.evaluate((el) => getComputedStyle(el).userSelect)).toBe('text');
    expect(await page.getByTestId('join-qr').evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgb(255, 255, 255)');
    expect(await deviceRows()).toEqual(['phone-1 Online, 390 × 844Remove', 'tablet-1 AwayRemove']);

    await page.getByRole('button', { name: 'New join code' }).click();
    await expect.poll(address).toBe(fakeJoinAddresses[1]);
    expect(await qrText()).toBe(fakeJoinAddresses[1]);

    // A phone that joins while the sheet is open is listed without a touch.
    await page.evaluate(() => (window as unknown as { __fakeHost: { devices: object[] } }).__fakeHost.devices.push({ name: 'phone-2', online: true }));
    await expect.poll(deviceRows, { timeout: 10_000 }).toEqual(['phone-1 Online, 390 × 844Remove', 'phone-2 OnlineRemove', 'tablet-1 AwayRemove']);

    // Removal asks first. Its Cancel is where Remove was, so a double tap cancels; a question
    // left alone falls back; only its own Remove removes.
    const remove = page.getByRole('button', { name: 'Remove tablet-1' });
    const question = page.getByRole('group', { name: 'Remove tablet-1?' });
    await remove.click();
    await question.getByText('Remove tablet-1?').waitFor();
    for (const name of ['Yes, remove tablet-1', 'Cancel']) {
      const box = await question.getByRole('button', { name }).boundingBox();
      expect(box && box.width >= 44 && box.height >= 44, name).toBe(true);
    }
    await question.getByRole('button', { name: 'Cancel' }).click();
    await question.waitFor({ state: 'detached' });
    await remove.dblclick();
    await question.waitFor({ state: 'detached' });
    await remove.click();
    await question.waitFor();
    await question.waitFor({ state: 'detached', timeout: 15_000 });
    expect((await hostState(page)).calls.some((c) => c.operation === 'removeDevice')).toBe(false);
    expect(await deviceRows()).toEqual(['phone-1 Online, 390 × 844Remove', 'phone-2 OnlineRemove', 'tablet-1 AwayRemove']);

    await remove.click();
    await question.getByRole('button', { name: 'Yes, remove tablet-1' }).click();
    await expect.poll(deviceRows).toEqual(['phone-1 Online, 390 × 844Remove', 'phone-2 OnlineRemove']);
    const { calls } = await hostState(page);
    expect(calls.filter((c) => ['newJoinCode', 'removeDevice'].includes(c.operation)).map((c) => [c.operation, c.args])).toEqual([
      ['newJoinCode', {}],
      ['removeDevice', { name: 'tablet-1' }],
    ]);
    expect(await page.getByTestId('join-problem').count()).toBe(0);
  });
});
