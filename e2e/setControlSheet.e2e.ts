import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { fakePageAddress, hostState, openWithHost } from './fakeHost';
import { openPage } from './harness/browser';
import { readQr } from './harness/qrReader';
import { useBrowserSuite } from './harness/suite';
import { openSheet } from './settingsPage';

let page: Page;
const suite = useBrowserSuite();
afterEach(async () => {
  await page?.context().close();
});

/** The set-control calls the page made to the host, as "name(on)" texts. */
async function controlCalls(): Promise<string[]> {
  const { calls } = await hostState(page);
  return calls
    .filter((c) => c.operation === 'controlStatus' || c.operation === 'setControl')
    .map((c) => (c.operation === 'setControl' ? `setControl(${String(c.args.on)})` : c.operation));
}

const switchState = () => page.getByTestId('switch-control').getAttribute('aria-checked');

describe('the set-control section of the sheet', () => {
  it('turns control on, shows the page address with a QR code that reads as it, and starts it again after a reload', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    await expect.poll(controlCalls).toEqual(['controlStatus']);
    await openSheet(page);
    const toggle = page.getByTestId('switch-control');
    await toggle.scrollIntoViewIfNeeded();
    await expect.poll(switchState).toBe('false');
    expect(await page.getByTestId('station-name').textContent()).toBe('stage-pc-1');
    expect(await page.getByTestId('control-qr').count()).toBe(0);

    await toggle.click();
    await expect.poll(switchState).toBe('true');
    expect(await page.getByTestId('control-address').textContent()).toBe(fakePageAddress);
    const code = page.getByTestId('control-qr');
    await code.scrollIntoViewIfNeeded();
    expect(readQr(await code.screenshot({ type: 'png' }))).toBe(fakePageAddress);
    expect(await page.locator('body').textContent()).not.toMatch(/[0-9a-f]{64}/);

    // Remembered: the next start asks the host for control before the sheet is opened.
    await page.reload();
    await expect.poll(controlCalls).toEqual(['controlStatus', 'setControl(true)']);
    await openSheet(page);
    await page.getByTestId('switch-control').scrollIntoViewIfNeeded();
    await page.getByTestId('switch-control').click();
    await expect.poll(switchState).toBe('false');
    await page.reload();
    await expect.poll(controlCalls).toEqual(['controlStatus']);
  });

  it("says why each port cannot be used", async () => {
    page = await openWithHost(suite.browser, suite.server.origin, { control: { cause: 'in use by another program' } });
    await openSheet(page);
    await page.getByTestId('switch-control').scrollIntoViewIfNeeded();
    await page.getByTestId('switch-control').click();
    await expect.poll(() => page.getByTestId('control-problem').allTextContents()).toEqual([
      'OSC port 9000: in use by another program',
      'OSC over TCP port 9000: in use by another program',
      'Multicast port 9001: in use by another program',
      'HTTP port 9080: in use by another program',
    ]);
    expect(await page.getByTestId('control-qr').count()).toBe(0);
  });

  it('is not offered in a plain browser', async () => {
    page = await openPage(suite.browser, `${suite.server.origin}/`);
    await openSheet(page);
    await expect.poll(() => page.getByTestId('screen-size').count()).toBe(1);
    expect(await page.getByTestId('switch-control').count()).toBe(0);
  });
});
