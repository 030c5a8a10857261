import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { checkerboardLayout, gridLines, stMapPixel } from '../ui/plate/charts';
import { openPage, screenshot, type Picture } from './harness/browser';
import { detectChessboard } from './harness/detectors';
import { useBrowserSuite } from './harness/suite';
import { openSheet, waitClosed } from './settingsPage';

let page: Page;
const suite = useBrowserSuite();
afterEach(async () => {
  await page?.context().close();
});

/** The start page with the hint box and on-screen buttons hidden, so every pixel is the plate's. */
async function open(width: number, height: number, initScript?: string): Promise<void> {
  page = await openPage(suite.browser, `${suite.server.origin}/`, { width, height, initScript });
  await page.addStyleTag({ content: '[data-testid="info-text"],[data-testid^="control-"]{visibility:hidden}' });
}

/** Opens the sheet, presses the given controls in order and closes it again. */
async function choose(...testIds: string[]): Promise<void> {
  await openSheet(page);
  for (const testId of testIds) await page.getByTestId(testId).click();
  await page.keyboard.press('Space');
  await waitClosed(page);
}

async function waitForStill(): Promise<void> {
  await page.waitForFunction(() => document.querySelector('[data-testid="still"]')?.tagName === 'CANVAS');
}

/** Pixels that differ from `expected(x, y)` by more than `tolerance` in any channel, the first few of them. */
function mismatches(picture: Picture, expected: (x: number, y: number) => readonly number[], tolerance = 0): string[] {
  const wrong: string[] = [];
  for (let y = 0; y < picture.height && wrong.length < 5; y += 1) {
    for (let x = 0; x < picture.width && wrong.length < 5; x += 1) {
      const got = picture.at(x, y);
      const want = expected(x, y);
      if (want.some((c, i) => Math.abs(c - got[i]) > tolerance)) wrong.push(`(${x}, ${y}) ${got.slice(0, 3)} not ${want}`);
    }
  }
  return wrong;
}

/**
 * Holds every capture, at its loading of the glyph font or the markers' pictures, so the
 * live layers of a screen with markers stay for as long as the test photographs them,
 * however busy the machine.
 */
const heldCapture = `{
  const held = new Promise(() => {});
  document.fonts.load = () => held;
  HTMLImageElement.prototype.decode = () => held;
}`;

const gridPixel = (width: number, height: number) => {
  const columns = new Set(gridLines(width, width));
  const rows = new Set(gridLines(width, height));
  return (x: number, y: number) => (columns.has(x) || rows.has(y) ? [255, 255, 255] : [0, 0, 0]);
};

describe('the calibration charts', () => {
  it('checkerboard: OpenCV finds exactly the inner corners the panel shows, each within 0.5 px', async () => {
    await open(1920, 1080);
    await openSheet(page);
    await page.getByTestId('chart-checkerboard').click();
    await expect(page.getByTestId('checkerboard-note').innerText()).resolves.toBe('13 × 6 inner corners, 120 px');
    await page.getByTestId('tile-none').click();
    await page.keyboard.press('Space');
    await waitClosed(page);
    const board = checkerboardLayout(1920, 1080)!;
    const shot = await screenshot(page);
    const corners = detectChessboard(shot, 13, 6);
    expect(corners).toHaveLength(13 * 6);
    // A corner lies on a cell boundary, half a pixel before the first pixel of the next cell.
    const expected = Array.from({ length: 6 }, (_, j) =>
      Array.from({ length: 13 }, (_, i) => [board.left + (i + 1) * board.cell - 0.5, board.top + (j + 1) * board.cell - 0.5]),
    ).flat();
    const far = corners!.filter(([x, y]) => !expected.some(([ex, ey]) => Math.hypot(x - ex, y - ey) <= 0.5));
    expect(far).toEqual([]);
    // One more corner in either direction is not there.
    expect(detectChessboard(shot, 14, 6)).toBeNull();
    // OpenCV's searches take most of this test; a machine busy elsewhere stretches them.
  }, 180_000);

  it('grid and ST map: every pixel as its formula says, rebuilt on resize, and the same in the still', async () => {
    await open(1366, 768);
    // While scrolling is on no still is taken: the live plate stays to be photographed.
    await choose('chart-grid', 'tile-none', 'switch-vertical');
    expect(await page.getByTestId('still').count()).toBe(0);
    expect(mismatches(await screenshot(page), gridPixel(1366, 768))).toEqual([]);
    await choose('switch-vertical');
    await waitForStill();
    expect(mismatches(await screenshot(page), gridPixel(1366, 768))).toEqual([]);

    await choose('chart-stmap', 'switch-vertical');
    expect(await page.getByTestId('still').count()).toBe(0);
    expect(mismatches(await screenshot(page), (x, y) => stMapPixel(x, y, 1366, 768))).toEqual([]);
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(mismatches(await screenshot(page), (x, y) => stMapPixel(x, y, 1280, 720))).toEqual([]);
  });

  it('keep the markers on top, and a colour swatch brings the colour back', async () => {
    await open(1920, 1080, heldCapture);
    await choose('chart-grid', 'tile-pattern1');
    const shot = await screenshot(page);
    // The plus sign's centre at (192, 108) is black; the grid's white line at x = 240 shows beside it.
    expect(shot.at(192, 108).slice(0, 3)).toEqual([0, 0, 0]);
    expect(shot.at(240, 300).slice(0, 3)).toEqual([255, 255, 255]);
    expect(await page.locator('[data-marker]').count()).toBe(4);
    await choose('background-#0047bb');
    expect(await page.getByTestId('chart').count()).toBe(0);
    const blue = await screenshot(page);
    for (const [x, y] of [[0, 0], [240, 300], [960, 600], [1919, 1079]]) expect(blue.at(x, y).slice(0, 3)).toEqual([0, 0x47, 0xbb]);
  });
});
