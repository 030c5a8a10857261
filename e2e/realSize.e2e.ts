import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { openPage } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { openSheet } from './settingsPage';

let page: Page;
const suite = useBrowserSuite();
afterEach(async () => {
  await page?.context().close();
});

const text = (testId: string) => page.getByTestId(testId).textContent();

/** The host's start record for a 1920 × 1080 monitor of 508 × 286 mm (96 pixels per inch). */
const monitorRecord = (plausible: boolean) => `Object.defineProperty(window, '__QUILLORA_START__', { value: ${JSON.stringify({
  monitor: { name: 'screen', manufacturer: '', width: 1920, height: 1080, scale: 1, widthMm: plausible ? 508 : 160, heightMm: plausible ? 286 : 90, plausible },
})} });`;

describe('real sizes in the sheet', () => {
  it('shows millimetres beside the marker, the layout, the checkerboard and the tag on a monitor of known size', async () => {
    page = await openPage(suite.browser, `${suite.server.origin}/`, { initScript: monitorRecord(true) });
    await openSheet(page);
    // Pixels are square: the height follows from the width.
    expect(await text('screen-size')).toBe('1920 × 1080 px, 508.0 × 285.8 mm (reported by the monitor)');
    expect(await text('marker-size-mm')).toBe('50 px = 13.2 mm');
    expect(await text('layout-spacing')).toBe('Marker spacing 406.4 mm across, 228.6 mm down');
    await page.getByTestId('chart-checkerboard').click();
    expect(await text('checkerboard-note')).toMatch(/^\d+ × \d+ inner corners, (\d+) px = \d+\.\d mm$/);
    const [, cell, mm] = (await text('checkerboard-note'))!.match(/(\d+) px = (\d+\.\d) mm/)!;
    expect(mm).toBe(((Number(cell) * 508) / 1920).toFixed(1));
    await page.getByTestId('type-tag').click();
    expect(await text('tag-mm')).toMatch(/^Tag side \d+\.\d mm \(black square\), cells \d+\.\d mm$/);
  });

  it('says the size is unknown, and shows no millimetres, where the monitor reports a fake size', async () => {
    page = await openPage(suite.browser, `${suite.server.origin}/`, { initScript: monitorRecord(false) });
    await openSheet(page);
    expect(await text('screen-size')).toBe('screen size unknown: measure once');
    expect(await page.getByTestId('marker-size-mm').count()).toBe(0);
    expect(await page.getByTestId('layout-spacing').count()).toBe(0);
  });
});

describe('the ruler', () => {
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('quillora.screens') ?? 'null') as { screens: Record<string, number> } | null);

  it('measures a screen told no size: each step is stored and the figures follow, also after a reload', async () => {
    page = await openPage(suite.browser, `${suite.server.origin}/`, { width: 1280, height: 800 });
    await openSheet(page);
    expect(await text('screen-size')).toBe('screen size unknown: measure once');
    await page.getByTestId('measure-screen').click();
    // From a guess of 96 per inch: the card's 85.60 mm are 324 pixels, then 334.
    expect((await page.getByTestId('ruler-line').boundingBox())?.width).toBe(324);
    await page.getByTestId('ruler-plus-10').click();
    expect((await page.getByTestId('ruler-line').boundingBox())?.width).toBe(334);
    const afterLonger = await stored();
    expect(Object.values(afterLonger!.screens)).toEqual([85.6 / 334]);
    expect(await text('screen-size')).toMatch(/\(measured\)$/);
    expect(await text('marker-size-mm')).toBe(`50 px = ${((50 * 85.6) / 334).toFixed(1)} mm`);
    await page.getByTestId('ruler-minus-10').click();
    await page.getByTestId('ruler-minus-10').click();
    expect(await text('marker-size-mm')).toBe(`50 px = ${((50 * 85.6) / 314).toFixed(1)} mm`);

    await page.reload();
    await page.waitForSelector('style#quillora-hidden-scrollbars', { state: 'attached' });
    await openSheet(page);
    expect(await text('marker-size-mm')).toBe(`50 px = ${((50 * 85.6) / 314).toFixed(1)} mm`);
    await page.getByTestId('measure-screen').click();
    expect((await page.getByTestId('ruler-line').boundingBox())?.width).toBe(314);
  });

  it('takes a typed width or diagonal, and refuses one no screen has', async () => {
    page = await openPage(suite.browser, `${suite.server.origin}/`, { initScript: monitorRecord(true) });
    await openSheet(page);
    await page.getByTestId('measure-screen').click();
    await page.getByTestId('screen-width-field').fill('600');
    await page.getByTestId('screen-width-field').press('Enter');
    expect(await text('screen-size')).toBe('1920 × 1080 px, 600.0 × 337.5 mm (measured)');
    expect(await text('layout-spacing')).toBe('Marker spacing 480.0 mm across, 270.0 mm down');
    // A 2-inch screen of 1920 × 1080 pixels would have 1100 per inch.
    await page.getByTestId('screen-diagonal-field').fill('2');
    await page.getByTestId('screen-diagonal-set').click();
    expect(await page.getByRole('alert').textContent()).toBe('No screen has that size.');
    expect(await text('screen-size')).toBe('1920 × 1080 px, 600.0 × 337.5 mm (measured)');
    await page.getByTestId('screen-diagonal-field').fill('24');
    await page.getByTestId('screen-diagonal-set').click();
    const width = (24 * 25.4 * 1920) / Math.hypot(1920, 1080);
    expect(await text('screen-size')).toBe(`1920 × 1080 px, ${width.toFixed(1)} × ${((width * 1080) / 1920).toFixed(1)} mm (measured)`);
    expect(Object.keys((await stored())!.screens)).toEqual(['|screen|1920x1080']);
  });
});
