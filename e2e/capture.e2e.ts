import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openPage, screenshot, type Picture } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { colourDistance, openSheet, pixel, waitClosed } from './settingsPage';
import { timedByFrames } from './harness/timing';

const W = 1920;
const H = 1080;

let page: Page;
const suite = useBrowserSuite(() => page);

/** Makes the page's JPEG encoder answer `delayMs` late, or fail, so a capture can be overtaken. */
const slowEncoder = (delayMs: number) => `{
  const encode = HTMLCanvasElement.prototype.toBlob;
  HTMLCanvasElement.prototype.toBlob = function (done, ...rest) {
    encode.call(this, (blob) => setTimeout(() => done(blob), ${delayMs}), ...rest);
  };
}`;
const brokenEncoder = `HTMLCanvasElement.prototype.toBlob = function (done) { setTimeout(() => done(null)); };`;

async function open(options: { ratio?: number; initScript?: string; width?: number; height?: number } = {}): Promise<void> {
  page = await openPage(suite.browser, `${suite.server.origin}/`, {
    width: options.width ?? W,
    height: options.height ?? H,
    deviceScaleFactor: options.ratio ?? 1,
    initScript: options.initScript,
  });
}

/** The still's address, or null while the live layers show. */
const stillSource = () =>
  page.evaluate(() => document.querySelector<HTMLImageElement>('[data-testid="still"]')?.src ?? null);

/** Captures whose rendering finished, still shown or not. */
const capturesRendered = () => page.evaluate(() => performance.getEntriesByName('quillora-capture').length);

async function waitForStill(): Promise<string> {
  await page.waitForFunction(() => document.querySelector<HTMLImageElement>('[data-testid="still"]')?.complete === true);
  return (await stillSource())!;
}

async function closeSheet(): Promise<void> {
  await page.keyboard.press('Space');
  await waitClosed(page);
}

/** Opens the sheet, presses the given controls in order and closes it again. */
async function choose(...testIds: string[]): Promise<void> {
  await openSheet(page);
  for (const testId of testIds) await page.getByTestId(testId).click();
  await closeSheet();
}

/**
 * How far a still is from the live picture. JPEG at quality 0.9 blurs edges (single pixels
 * can be far off), but keeps 8 × 8 block averages close; a glyph misplaced by one pixel or
 * drawn wrong moves some block average by 16 or more.
 */
function jpegDistance(a: Picture, b: Picture): { mean: number; worstBlock: number } {
  const block = 8;
  let total = 0;
  let worstBlock = 0;
  for (let by = 0; by + block <= a.height; by += block) {
    for (let bx = 0; bx + block <= a.width; bx += block) {
      const sums = [0, 0, 0];
      for (let y = by; y < by + block; y += 1) {
        for (let x = bx; x < bx + block; x += 1) {
          const [p, q] = [a.at(x, y), b.at(x, y)];
          for (let c = 0; c < 3; c += 1) {
            sums[c] += p[c] - q[c];
            total += Math.abs(p[c] - q[c]);
          }
        }
      }
      for (const sum of sums) worstBlock = Math.max(worstBlock, Math.abs(sum) / (block * block));
    }
  }
  return { mean: total / (a.width * a.height * 3), worstBlock };
}

describe('the screen still', timedByFrames, () => {
  it('replaces the live layers 100 ms after the sheet comes to rest closed', async () => {
    await open();
    await openSheet(page);
    await page.evaluate(() => {
      const times: Record<string, number> = {};
      (window as unknown as { stillTimes: Record<string, number> }).stillTimes = times;
      new MutationObserver(() => {
        if (!document.querySelector('[data-testid="sheet"]')) times.closed ??= performance.now();
        if (document.querySelector('[data-testid="still"]')) times.still ??= performance.now();
      }).observe(document.body, { childList: true, subtree: true });
    });
    await closeSheet();
    await waitForStill();
    const { closed, still } = await page.evaluate(
      () => (window as unknown as { stillTimes: { closed: number; still: number } }).stillTimes,
    );
    expect(still - closed).toBeGreaterThanOrEqual(95);
    expect(still - closed).toBeLessThan(600);
    expect(await stillSource()).toMatch(/^data:image\/jpeg;base64,/);
  });

  it.each([
    ['"add" on "pattern5"', 1, W, H, ['tile-pattern5']],
    ['"square" on "pattern5"', 2, W, H, ['tile-pattern5', 'type-square']],
    ['"round" on "pattern2"', 1, W, H, ['type-round', 'tile-pattern2']],
    ['blue "ellipse" on white', 2, W, H, ['type-ellipse', 'marker-#0047BB', 'background-#ffffff']],
    // Another window size: the still takes the window's size.
    ['"round" on "pattern3" in a smaller window', 2, 1280, 720, ['type-round', 'tile-pattern3']],
  ] as const)('shows exactly the background and markers: %s at device-pixel ratio %d', async (_name, ratio, width, height, controls) => {
    // A slow encoder leaves time to photograph the live layers before the still replaces them.
    await open({ ratio, width, height, initScript: slowEncoder(1500) });
    await choose(...controls);
    const live = await screenshot(page);
    expect(await stillSource()).toBeNull();
    await waitForStill();
    const size = await page.evaluate(() => {
      const still = document.querySelector<HTMLImageElement>('[data-testid="still"]')!;
      return [still.naturalWidth, still.naturalHeight];
    });
    expect(size).toEqual([width * ratio, height * ratio]);
    const { mean, worstBlock } = jpegDistance(live, await screenshot(page));
    expect(mean).toBeLessThan(2.5);
    expect(worstBlock).toBeLessThan(12);
  });

  it('is kept through closings and resizes, and cleared by a change', async () => {
    await open();
    await choose();
    const first = await waitForStill();
    await choose();
    await page.waitForTimeout(300);
    expect(await stillSource()).toBe(first);
    expect(await capturesRendered()).toBe(1);

    await page.setViewportSize({ width: 1280, height: 1024 });
    const box = await page.getByTestId('still').boundingBox();
    expect(box).toEqual({ x: 0, y: 0, width: 1280, height: 1024 });
    await page.setViewportSize({ width: W, height: H });

    await openSheet(page);
    await page.getByTestId('marker-#ffffff').click();
    expect(await stillSource()).toBeNull();
    await closeSheet();
    const second = await waitForStill();
    expect(second).not.toBe(first);
    expect(await capturesRendered()).toBe(2);
  });

  it('is not taken while scrolling, and is taken once scrolling is off', async () => {
    await open();
    await choose('switch-vertical');
    await page.waitForTimeout(400);
    expect(await stillSource()).toBeNull();
    expect(await capturesRendered()).toBe(0);
    await choose('switch-vertical');
    await waitForStill();
  });

  it('drops a capture overtaken by a change', async () => {
    await open({ initScript: slowEncoder(800) });
    await choose();
    // The capture starts 100 ms after the close and now waits for the encoder.
    await page.waitForTimeout(200);
    await openSheet(page);
    await page.getByTestId('background-#0047BB').click();
    await expect.poll(capturesRendered, { timeout: 5000 }).toBe(1);
    await page.waitForTimeout(100);
    expect(await stillSource()).toBeNull();
    await closeSheet();
    await waitForStill();
    expect(colourDistance(await pixel(page, 960, 300), '#0047bb')).toBeLessThanOrEqual(4);
  });

  it('logs one line and keeps the live layers when the capture fails', async () => {
    await open({ initScript: brokenEncoder });
    const errors: string[] = [];
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    await choose();
    await expect.poll(() => errors.length).toBe(1);
    expect(errors[0]).toMatch(/^Failed to capture screen: /);
    expect(await stillSource()).toBeNull();
    expect(await page.getByTestId('capture').count()).toBe(1);
  });
});
