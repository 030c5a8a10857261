import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { hostState, openWithHost } from './fakeHost';
import { decodePng, differingPixels, screenshot, type Picture } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { openScreen, openSheet, waitClosed } from './settingsPage';

let page: Page;
const suite = useBrowserSuite();
afterEach(async () => {
  await page?.context().close();
});

/**
 * The plate on the screen: the sheet closed, the still it freezes into up, and the hint and
 * buttons that float over the plate (and are no part of it) hidden.
 */
async function closeToStill(): Promise<Picture> {
  await page.keyboard.press('Space');
  await waitClosed(page);
  await page.waitForFunction(() => document.querySelector('[data-testid="still"]')?.tagName === 'CANVAS');
  await page.evaluate(() => {
    document.body.style.visibility = 'hidden';
    document.querySelector<HTMLElement>('[data-testid="still"]')!.style.visibility = 'visible';
  });
  return screenshot(page);
}

function expectSamePixels(saved: Picture, shown: Picture): void {
  expect([saved.width, saved.height]).toEqual([shown.width, shown.height]);
  expect(differingPixels(saved, shown)).toBe(0);
}

describe('saving the plate as a PNG from the sheet', () => {
  it('downloads, in a browser, the pixels the screen shows, named by the plate and their digest', async () => {
    page = await openScreen(suite.browser, suite.server.origin, 800, 600);
    await openSheet(page);
    // Another marker: the live layers are up, and the picture is made from them.
    await page.getByTestId('type-tag').click();
    const save = page.getByTestId('save-png');
    await save.scrollIntoViewIfNeeded();
    const [download] = await Promise.all([page.waitForEvent('download'), save.click()]);
    const bytes = await readFile((await download.path())!);
    const digest = createHash('sha256').update(bytes).digest('hex');
    expect(download.suggestedFilename()).toBe(`pattern1-tag-on-009933-${digest}.png`);
    await expect.poll(() => page.getByTestId('save-png-outcome').textContent()).toBe(`Downloaded ${download.suggestedFilename()}`);
    expectSamePixels(decodePng(bytes), await closeToStill());
  });

  it('saves, after a resize, the plate at the new size', async () => {
    page = await openScreen(suite.browser, suite.server.origin, 800, 600);
    await openSheet(page);
    await closeToStill();
    await page.evaluate(() => (document.body.style.visibility = ''));
    await page.setViewportSize({ width: 1024, height: 768 });
    await openSheet(page);
    const save = page.getByTestId('save-png');
    await save.scrollIntoViewIfNeeded();
    const [download] = await Promise.all([page.waitForEvent('download'), save.click()]);
    expectSamePixels(decodePng(await readFile((await download.path())!)), await closeToStill());
  });

  it('hands the program the picture and shows where it was written', async () => {
    page = await openWithHost(suite.browser, suite.server.origin, {}, { width: 800, height: 600 });
    await openSheet(page);
    const save = page.getByTestId('save-png');
    await save.scrollIntoViewIfNeeded();
    await save.click();
    await expect
      .poll(() => page.getByTestId('save-png-outcome').textContent())
      .toBe('Saved /pictures/Quillora/pattern1-add-on-009933-digest.png');
    const call = (await hostState(page)).calls.find((c) => c.operation === 'savePlate')!;
    expect(call.args.stem).toBe('pattern1-add-on-009933');
    expectSamePixels(decodePng(Buffer.from(String(call.args.png), 'base64')), await closeToStill());
  });

  it('says why a scrolling plate cannot be saved', async () => {
    page = await openScreen(suite.browser, suite.server.origin, 800, 600);
    await openSheet(page);
    const scroll = page.getByTestId('switch-vertical');
    await scroll.scrollIntoViewIfNeeded();
    await scroll.click();
    const save = page.getByTestId('save-png');
    await save.scrollIntoViewIfNeeded();
    await save.click();
    await expect
      .poll(() => page.getByTestId('save-png-outcome').textContent())
      .toBe('Not saved: a scrolling plate has no single picture');
  });
});
