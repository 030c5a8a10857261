import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { useBrowserSuite } from './harness/suite';
import { centreOf, colourDistance, dimmed, mouseDrag, openScreen, openSheet, pixel, waitClosed } from './settingsPage';

let page: Page;
const suite = useBrowserSuite(() => page);
beforeEach(async () => {
  page = await openScreen(suite.browser, suite.server.origin);
  await openSheet(page);
});

/** The first marker of "pattern1" stands at 10 % / 10 % of the 1920 × 1080 window. */
const marker = { x: 192, y: 108 };

/** Expects a screen pixel, seen through the open sheet's backdrop (the still after a reopening). */
async function expectScreen(x: number, y: number, colour: string): Promise<void> {
  await expect.poll(async () => colourDistance(await pixel(page, x, y), dimmed(colour))).toBeLessThanOrEqual(2);
}

const checked = (testId: string) => page.getByTestId(testId).getAttribute('aria-checked');

/** The size slider's value under a pointer at `x`: its thumb's centre travels over its width less 20. */
function sizeAt(x: number, slider: { x: number; width: number }): number {
  return Math.min(100, Math.max(10, 10 + (90 * (x - slider.x - 10)) / (slider.width - 20)));
}

/** Expects the size slider to show `value`, to within half a pixel of pointer travel. */
async function expectSize(value: number): Promise<void> {
  const slider = (await page.getByTestId('marker-size').boundingBox())!;
  const shown = Number(await page.getByTestId('marker-size').getAttribute('aria-valuenow'));
  expect(Math.abs(shown - value)).toBeLessThanOrEqual(45 / (slider.width - 20));
}

/** Sets the size slider to a value by pressing at its place on the track. */
async function slideTo(value: number): Promise<void> {
  const box = (await page.getByTestId('marker-size').boundingBox())!;
  const x = box.x + 10 + ((value - 10) / 90) * (box.width - 20);
  await page.mouse.click(x, box.y + box.height / 2);
}

describe('the options panel', () => {
  it.each([
    ['background-#0047bb', 100, 300, '#0047bb'],
    ['background-#ffffff', 100, 300, '#ffffff'],
    ['background-#2e2e2e', 100, 300, '#2e2e2e'],
    ['marker-#ffffff', marker.x, marker.y, '#ffffff'],
    ['marker-#0047bb', marker.x, marker.y, '#0047bb'],
  ])('%s shows on the screen at once', async (swatch, x, y, colour) => {
    await page.getByTestId(swatch).click();
    await expectScreen(x, y, colour);
  });

  it('brings the live screen back even when the pressed swatch holds the colour in use', async () => {
    await page.keyboard.press('Space');
    await waitClosed(page);
    // Closed, the screen is frozen into a still; the same colour again must still clear it.
    await expect.poll(() => page.getByTestId('still').count()).toBe(1);
    await openSheet(page);
    await page.getByTestId('background-#009933').click();
    await expect.poll(() => page.getByTestId('still').count()).toBe(0);
    expect(await page.getByTestId('background').count()).toBe(1);
  });

  it('draws the chosen marker type', async () => {
    // Off the bars of "add" but inside the disc of "ellipse".
    const inDisc = { x: marker.x + 10, y: marker.y + 10 };
    await expectScreen(inDisc.x, inDisc.y, '#009933');
    await page.getByTestId('type-ellipse').click();
    await expectScreen(inDisc.x, inDisc.y, '#000000');
    await page.getByTestId('type-add').click();
    await expectScreen(inDisc.x, inDisc.y, '#009933');
  });

  it('moves the markers to the chosen layout', async () => {
    await page.getByTestId('tile-pattern3').click();
    // "pattern3" has a marker at 20 % down, 30 % across and none in the corners.
    await expectScreen(576, 216, '#000000');
    await expectScreen(marker.x, marker.y, '#009933');
    await page.getByTestId('tile-pattern1').click();
    await expectScreen(marker.x, marker.y, '#000000');
  });

  it('keeps at most one scrolling direction on', async () => {
    await page.getByTestId('switch-horizontal').click();
    expect([await checked('switch-vertical'), await checked('switch-horizontal')]).toEqual(['false', 'true']);
    await page.getByTestId('switch-vertical').click();
    expect([await checked('switch-vertical'), await checked('switch-horizontal')]).toEqual(['true', 'false']);
    await page.getByTestId('switch-vertical').click();
    expect([await checked('switch-vertical'), await checked('switch-horizontal')]).toEqual(['false', 'false']);
  });

  it('sizes the markers continuously, and starts the slider at 50 on every opening', async () => {
    // At size 50 the bars of "add" reach 14 px from the centre; at 80 they reach 22.
    const barEnd = { x: marker.x + 18, y: marker.y };
    await expectScreen(barEnd.x, barEnd.y, '#009933');
    await page.getByTestId('marker-size').scrollIntoViewIfNeeded();
    const slider = await centreOf(page, 'marker-size');
    await mouseDrag(page, slider, { x: slider.x + 300, y: slider.y }, { steps: 10 });
    // The value where the drag ended, a real number (86.33 in this window).
    await expectSize(sizeAt(slider.x + 300, (await page.getByTestId('marker-size').boundingBox())!));
    expect(Number.isInteger(Number(await page.getByTestId('marker-size').getAttribute('aria-valuenow')))).toBe(false);
    // The thumb stays under the pointer where the drag ended.
    const thumb = (await page.getByTestId('marker-size').locator('[data-part="thumb"]').boundingBox())!;
    expect(Math.abs(thumb.x + thumb.width / 2 - (slider.x + 300))).toBeLessThanOrEqual(0.5);
    await slideTo(80);
    await expectSize(80);
    await expectScreen(barEnd.x, barEnd.y, '#000000');

    await page.keyboard.press('Space');
    await waitClosed(page);
    await openSheet(page);
    expect(await page.getByTestId('marker-size').getAttribute('aria-valuenow')).toBe('50');
    await expectScreen(barEnd.x, barEnd.y, '#000000');
  });

  it('flips a focused switch by Enter, while Space closes the sheet instead of pressing it', async () => {
    await page.getByTestId('switch-vertical').click();
    await page.keyboard.press('Enter');
    expect(await checked('switch-vertical')).toBe('false');
    await page.keyboard.press('Enter');
    expect(await checked('switch-vertical')).toBe('true');
    await page.keyboard.press('Space');
    await waitClosed(page);
    await openSheet(page);
    expect(await checked('switch-vertical')).toBe('true');
  });

  it('moves the size slider with the arrow keys', async () => {
    await page.getByTestId('marker-size').focus();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    expect(Number(await page.getByTestId('marker-size').getAttribute('aria-valuenow'))).toBeCloseTo(51.8, 6);
  });

  it('shows every control at its size, the swatch and marker-type rows spread evenly over the content', async () => {
    // The sheet is 960 wide at 480; its content keeps 16 free at either side.
    const content = { left: 480 + 16, width: 960 - 2 * 16 };
    const swatches = ['#009933', '#0047bb', '#000000', '#2e2e2e', '#ffffff', 'custom'];
    const rows: [string[], number][] = [
      [swatches.map((colour) => `background-${colour}`), 40],
      [swatches.map((colour) => `marker-${colour}`), 40],
      [['add', 'close', 'ellipse', 'square', 'round', 'tag'].map((glyph) => `type-${glyph}`), 50],
    ];
    for (const [ids, side] of rows) {
      for (const [i, id] of ids.entries()) {
        const box = (await page.getByTestId(id).boundingBox())!;
        expect([box.width, box.height], id).toEqual([side, side]);
        // Equal space around each: its centre in the middle of its share of the width.
        expect(box.x + side / 2, id).toBeCloseTo(content.left + ((i + 0.5) * content.width) / ids.length, 1);
      }
    }
    for (const id of ['switch-vertical', 'switch-horizontal']) {
      expect(await page.getByTestId(id).boundingBox(), id).toMatchObject({ width: 40, height: 20 });
    }
    const slider = (await page.getByTestId('marker-size').boundingBox())!;
    expect(slider.width).toBeCloseTo(0.95 * content.width, 1);
    expect(slider.height).toBe(40);
    expect(slider.x + slider.width / 2).toBeCloseTo(content.left + content.width / 2, 1);
  });

  it('dims a pressed swatch to 20 % and brings it back after release', async () => {
    const swatch = await centreOf(page, 'background-#ffffff');
    await page.mouse.move(swatch.x, swatch.y);
    await page.mouse.down();
    await page.waitForTimeout(300);
    const opacity = () => page.getByTestId('background-#ffffff').evaluate((el) => getComputedStyle(el).opacity);
    expect(await opacity()).toBe('0.2');
    await page.mouse.up();
    await page.waitForTimeout(400);
    expect(await opacity()).toBe('1');
  });
});
