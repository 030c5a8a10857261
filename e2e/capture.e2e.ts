import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { decodePng, openPage, screenshot, type Picture } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { openWithHost } from './fakeHost';
import { colourDistance, openSheet, pixel, waitClosed } from './settingsPage';
import { framesBegun, timedByFrames } from './harness/timing';

const W = 1920;
const H = 1080;

let page: Page;
const suite = useBrowserSuite(() => page);

/**
 * Makes the capture's loading of the glyph font answer `delayMs` late, so a capture of the
 * default plate can be overtaken by a change.
 */
const slowFont = (delayMs: number) => `{
  const load = document.fonts.load.bind(document.fonts);
  document.fonts.load = (...args) => new Promise((done) => setTimeout(done, ${delayMs})).then(() => load(...args));
}`;
/** Breaks painting on 2D canvases; the default plate's live layers use none. */
const brokenPaint = `CanvasRenderingContext2D.prototype.fillRect = function () { throw new Error('paint broke'); };`;

async function open(options: { ratio?: number; initScript?: string; width?: number; height?: number } = {}): Promise<void> {
  page = await openPage(suite.browser, `${suite.server.origin}/`, {
    width: options.width ?? W,
    height: options.height ?? H,
    deviceScaleFactor: options.ratio ?? 1,
    initScript: options.initScript,
  });
}

/** Whether a still is shown; it is the capture's own canvas. */
const stillShown = () =>
  page.evaluate(() => document.querySelector('[data-testid="still"]')?.tagName === 'CANVAS');

/** Remembers the still now shown under `name`, to tell it apart from a later one. */
const keepStill = (name: string) =>
  page.evaluate((key) => {
    (window as unknown as Record<string, unknown>)[key] = document.querySelector('[data-testid="still"]');
  }, name);

/** Whether the still now shown is the one remembered under `name`. */
const isStill = (name: string) =>
  page.evaluate((key) => {
    const shown = document.querySelector('[data-testid="still"]');
    return shown !== null && shown === (window as unknown as Record<string, unknown>)[key];
  }, name);

/** Captures whose rendering finished, still shown or not. */
const capturesRendered = () => page.evaluate(() => performance.getEntriesByName('quillora-capture').length);

async function waitForStill(): Promise<void> {
  await page.waitForFunction(() => document.querySelector('[data-testid="still"]')?.tagName === 'CANVAS');
}

async function closeSheet(): Promise<void> {
  await page.keyboard.press('Space');
  await waitClosed(page);
}

/** Sets the marker size slider to `value` by pressing at its place on the track. */
async function slideSize(value: number): Promise<void> {
  const slider = page.getByTestId('marker-size');
  await slider.scrollIntoViewIfNeeded();
  const box = (await slider.boundingBox())!;
  await page.mouse.click(box.x + 10 + ((value - 10) / 90) * (box.width - 20), box.y + box.height / 2);
  const chosen = Number(await slider.getAttribute('aria-valuenow'));
  expect(chosen).toBeCloseTo(value, 0);
}

/**
 * Opens the sheet, presses the given controls in order and closes it again; a step
 * "size=N" sets the marker size to about N instead (a press on the slider's track).
 */
async function choose(...steps: string[]): Promise<void> {
  await openSheet(page);
  for (const step of steps) {
    const size = /^size=(.+)$/.exec(step);
    if (size) await slideSize(Number(size[1]));
    else await page.getByTestId(step).click();
  }
  await closeSheet();
}

/** How many pixels of two pictures differ, and by how much at most in any channel. */
function differences(a: Picture, b: Picture): { count: number; worst: number } {
  let count = 0;
  let worst = 0;
  for (let y = 0; y < a.height; y += 1) {
    for (let x = 0; x < a.width; x += 1) {
      const [p, q] = [a.at(x, y), b.at(x, y)];
      const d = Math.max(Math.abs(p[0] - q[0]), Math.abs(p[1] - q[1]), Math.abs(p[2] - q[2]));
      if (d > 0) count += 1;
      worst = Math.max(worst, d);
    }
  }
  return { count, worst };
}

/**
 * Holds every capture, at its loading of the glyph font or the markers' pictures, until the
 * test calls `releaseCapture()`, so the live layers can be photographed first.
 */
const heldCapture = `{
  let release;
  const released = new Promise((done) => (release = done));
  window.releaseCapture = () => release();
  const load = document.fonts.load.bind(document.fonts);
  document.fonts.load = (...args) => released.then(() => load(...args));
  const decode = HTMLImageElement.prototype.decode;
  HTMLImageElement.prototype.decode = function () { return released.then(() => decode.call(this)); };
}`;

describe('the screen still', () => {
  it('replaces the live layers 100 ms after the sheet comes to rest closed', timedByFrames, async () => {
    await open();
    await openSheet(page);
    // In page time: every frame's start, the frame in which the sheet came to rest (it leaves
    // the page in that frame), the moment its leaving was seen, and when the still appeared.
    await page.evaluate(() => {
      const times = { frames: [] as number[], restFrame: 0, restSeen: 0, still: 0 };
      (window as unknown as { stillTimes: typeof times }).stillTimes = times;
      const frame = (now: number) => {
        times.frames.push(now);
        if (!times.still) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      new MutationObserver(() => {
        if (!times.restSeen && !document.querySelector('[data-testid="sheet"]')) {
          times.restFrame = document.timeline.currentTime as number;
          times.restSeen = performance.now();
        }
        if (!times.still && document.querySelector('[data-testid="still"]')) times.still = performance.now();
      }).observe(document.body, { childList: true, subtree: true });
    });
    await closeSheet();
    await waitForStill();
    const { frames, restFrame, restSeen, still, capture } = await page.evaluate(() => {
      const times = (window as unknown as { stillTimes: { frames: number[]; restFrame: number; restSeen: number; still: number } }).stillTimes;
      const [measure] = performance.getEntriesByName('quillora-capture');
      return { ...times, capture: { start: measure!.startTime, end: measure!.startTime + measure!.duration } };
    });
    // The timer starts within the rest frame and before the sheet's leaving is seen: the
    // capture begins no sooner than 100 ms after the first and before the page has begun
    // its third frame past 100 ms after the second.
    expect(capture.start - restFrame).toBeGreaterThanOrEqual(100);
    expect(framesBegun(frames, restSeen + 100, capture.start)).toBeLessThanOrEqual(2);
    // The still replaces the live layers as soon as it is made, by the next frame.
    expect(still).toBeGreaterThanOrEqual(capture.end);
    expect(framesBegun(frames, capture.end, still)).toBeLessThanOrEqual(1);
    expect(await stillShown()).toBe(true);
  });

  // Every glyph, the key and the charts come out pixel for pixel as the page shows them.
  it.each([
    ['"add" on "pattern5"', 1, W, H, ['tile-pattern5']],
    ['"add" on "pattern5"', 2, W, H, ['tile-pattern5']],
    ['blue "ellipse" on white', 2, W, H, ['type-ellipse', 'marker-#0047bb', 'background-#ffffff']],
    ['"tag" on "pattern5"', 1, W, H, ['type-tag', 'tile-pattern5']],
    ['"tag" on "pattern2"', 2, W, H, ['type-tag', 'tile-pattern2']],
    ['"square" on "pattern5"', 1, W, H, ['tile-pattern5', 'type-square']],
    ['"square" on "pattern5"', 2, W, H, ['tile-pattern5', 'type-square']],
    ['"round" on "pattern2"', 1, W, H, ['type-round', 'tile-pattern2']],
    ['"round" on "pattern2"', 2, W, H, ['type-round', 'tile-pattern2']],
    // Another window size: the still takes the window's size.
    ['"close" in a smaller window', 2, 1280, 720, ['type-close', 'tile-pattern3']],
    ['"round" on "pattern3" in a smaller window', 2, 1280, 720, ['type-round', 'tile-pattern3']],
    // Fractional ratios and size: the boxes and positions fall between device pixels.
    ['"add" of size 37.3 on "pattern5"', 1.25, W, H, ['tile-pattern5', 'size=37.3']],
    ['"add" of size 37.3 on "pattern5"', 1.5, W, H, ['tile-pattern5', 'size=37.3']],
    ['"tag" of size 37.3 on "pattern5"', 1.25, W, H, ['type-tag', 'tile-pattern5', 'size=37.3']],
    ['"tag" of size 37.3 on "pattern5"', 1.5, W, H, ['type-tag', 'tile-pattern5', 'size=37.3']],
    ['"square" of size 37.3 on "pattern5"', 1.25, W, H, ['type-square', 'tile-pattern5', 'size=37.3']],
    ['"square" of size 37.3 on "pattern5"', 1.5, W, H, ['type-square', 'tile-pattern5', 'size=37.3']],
    ['"round" of size 37.3 on "pattern5"', 1.25, W, H, ['type-round', 'tile-pattern5', 'size=37.3']],
    ['"round" of size 37.3 on "pattern5"', 1.5, W, H, ['type-round', 'tile-pattern5', 'size=37.3']],
  ] as const)(
    'shows the background and markers: %s at device-pixel ratio %s',
    async (_name, ratio, width, height, controls) => {
      await open({ ratio, width, height, initScript: heldCapture });
      await choose(...controls);
      const live = await screenshot(page);
      // The capture was held: what was photographed is the live layers.
      expect(await stillShown()).toBe(false);
      expect(await page.getByTestId('capture').count()).toBe(1);
      await page.evaluate(() => (window as unknown as { releaseCapture: () => void }).releaseCapture());
      await waitForStill();
      const size = await page.evaluate(() => {
        const still = document.querySelector<HTMLCanvasElement>('[data-testid="still"]')!;
        return [still.width, still.height];
      });
      expect(size).toEqual([width * ratio, height * ratio]);
      expect(differences(live, await screenshot(page))).toEqual({ count: 0, worst: 0 });
    },
  );

  it('is kept through closings, and cleared by a change', async () => {
    await open();
    await choose();
    await waitForStill();
    await keepStill('first');
    await choose();
    await page.waitForTimeout(300);
    expect(await isStill('first')).toBe(true);
    expect(await capturesRendered()).toBe(1);

    await openSheet(page);
    await page.getByTestId('marker-#ffffff').click();
    expect(await stillShown()).toBe(false);
    await closeSheet();
    await waitForStill();
    expect(await isStill('first')).toBe(false);
    // The dropped still's pixels were freed with it.
    expect(await page.evaluate(() => (window as unknown as { first: HTMLCanvasElement }).first.width)).toBe(0);
    expect(await capturesRendered()).toBe(2);
  });

  it("is taken once a controller's run of changes has ended, not at every change", async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    await choose();
    await waitForStill();
    await keepStill('before');
    const before = await capturesRendered();
    // Five changes 200 ms apart, as a fader on a show-control surface sends them; each would
    // have been followed by a capture of its own 100 ms later.
    await page.evaluate(
      () =>
        new Promise<void>((done) => {
          ['#ff0000', '#ffffff', '#0047bb', '#2e2e2e', '#ff0000'].forEach((colour, index) =>
            setTimeout(() => {
              const detail = { seq: index + 1, plate: { backgroundColor: colour } };
              dispatchEvent(new CustomEvent('quillora:host-message', { detail }));
              if (index === 4) done();
            }, index * 200),
          );
        }),
    );
    await page.waitForFunction(() => {
      const shown = document.querySelector('[data-testid="still"]');
      return shown !== null && shown !== (window as unknown as { before: unknown }).before;
    });
    expect(await capturesRendered()).toBe(before + 1);
    expect(colourDistance(await pixel(page, 960, 300), '#ff0000')).toBeLessThanOrEqual(4);
  });

  it('is taken again after a resize or a new device-pixel ratio, as a fresh start shows the plate', async () => {
    const plate = ['type-close', 'tile-pattern3'];
    // Only the plate: the hint's text comes out apart after a change of ratio, and it is no
    // part of the plate.
    const plateOnly = () =>
      page.evaluate(() => {
        document.body.style.visibility = 'hidden';
        document.querySelector<HTMLElement>('[data-testid="still"]')!.style.visibility = 'visible';
      });
    /** Once a still other than the one kept under `name` is up, of `width` device pixels. */
    const nextStill = (name: string, width: number) =>
      page.waitForFunction(
        ([key, wide]) => {
          const shown = document.querySelector<HTMLCanvasElement>('[data-testid="still"]');
          return shown !== null && shown !== (window as unknown as Record<string, unknown>)[key] && shown.width === wide;
        },
        [name, width] as const,
      );
    /** What a page opened at that size shows once its sheet has closed into a still. */
    const fresh = async (width: number, height: number, ratio: number) => {
      const kept = page;
      await open({ width, height, ratio });
      await choose(...plate);
      await waitForStill();
      await plateOnly();
      const picture = await screenshot(page);
      await page.context().close();
      page = kept;
      return picture;
    };

    await open();
    await choose(...plate);
    await waitForStill();
    await keepStill('first');
    await page.setViewportSize({ width: 1280, height: 720 });
    await nextStill('first', 1280);
    await plateOnly();
    const resized = await screenshot(page);
    await page.evaluate(() => (document.body.style.visibility = ''));
    await keepStill('resized');
    // Another ratio, as on a move to another monitor (headless Chromium tells a page of a new
    // ratio alone by no event, so the size changes too).
    const devtools = await page.context().newCDPSession(page);
    await devtools.send('Emulation.setDeviceMetricsOverride', { width: 1024, height: 768, deviceScaleFactor: 2, mobile: false });
    await nextStill('resized', 2048);
    await plateOnly();
    // Playwright's screenshots keep to the viewport it set; the browser's own takes the new one.
    const { data } = await devtools.send('Page.captureScreenshot', { format: 'png' });
    const rescaled = decodePng(Buffer.from(data, 'base64'));

    expect(differences(resized, await fresh(1280, 720, 1))).toEqual({ count: 0, worst: 0 });
    expect(differences(rescaled, await fresh(1024, 768, 2))).toEqual({ count: 0, worst: 0 });
  });

  it('is not taken while scrolling, and is taken once scrolling is off', async () => {
    await open();
    await choose('switch-vertical');
    await page.waitForTimeout(400);
    expect(await stillShown()).toBe(false);
    expect(await capturesRendered()).toBe(0);
    await choose('switch-vertical');
    await waitForStill();
  });

  it('drops a capture overtaken by a change', async () => {
    await open({ initScript: slowFont(800) });
    await choose();
    // The capture starts 100 ms after the close and now waits for the font.
    await page.waitForTimeout(200);
    await openSheet(page);
    await page.getByTestId('background-#0047bb').click();
    await expect.poll(capturesRendered, { timeout: 5000 }).toBe(1);
    await page.waitForTimeout(100);
    expect(await stillShown()).toBe(false);
    await closeSheet();
    await waitForStill();
    expect(colourDistance(await pixel(page, 960, 300), '#0047bb')).toBeLessThanOrEqual(4);
  });

  it('logs one line and keeps the live layers when the capture fails', async () => {
    await open({ initScript: brokenPaint });
    const errors: string[] = [];
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    await choose();
    await expect.poll(() => errors.length).toBe(1);
    expect(errors[0]).toMatch(/^Failed to capture screen: Error: paint broke/);
    expect(await stillShown()).toBe(false);
    expect(await page.getByTestId('capture').count()).toBe(1);
  });
});
