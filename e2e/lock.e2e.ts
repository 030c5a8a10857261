import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { decodePng } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { hostAnswerMs, hostOperations, hostState, openWithHost } from './fakeHost';
import { mouseDrag, sheetTop, waitClosed, waitOpen } from './settingsPage';
import { framesBegun, timedByFrames } from './harness/timing';

let page: Page;
const suite = useBrowserSuite(() => page);

const lockBox = () => page.locator('[data-testid="lock-message"]').locator('..');
const controls = () => page.getByTestId('control-fullscreen');
const hint = () => page.getByTestId('info-text');

/** Waits until the lock message box has faded in fully with the given words. */
function lockBoxShown(words: string) {
  return page.waitForFunction((w) => {
    const status = document.querySelector('[data-testid="lock-message"]');
    return status?.lastElementChild?.textContent === w && getComputedStyle(status.parentElement!).opacity === '1';
  }, words);
}

/** What a pointer meets away from the lock message: the element there and its pointer style. */
function underPointer() {
  return page.evaluate(() => {
    const el = document.elementFromPoint(300, 300);
    return { overlay: el?.hasAttribute('data-lock-overlay') ?? false, cursor: el ? getComputedStyle(el).cursor : '' };
  });
}

/** Counts the pixels of a region that are close to one colour. */
async function countColour(box: { x: number; y: number; width: number; height: number }, rgb: [number, number, number]) {
  const shot = decodePng(await page.screenshot({ type: 'png', clip: box }));
  let n = 0;
  for (let y = 0; y < shot.height; y++) {
    for (let x = 0; x < shot.width; x++) {
      const [r, g, b] = shot.at(x, y);
      if (Math.abs(r - rgb[0]) < 24 && Math.abs(g - rgb[1]) < 24 && Math.abs(b - rgb[2]) < 24) n++;
    }
  }
  return n;
}

describe('the screen lock', () => {
  it('locks on Control: a red "Screen Locked" box in the centre, fullscreen, and no controls, hint or pointer', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    await expect(controls().isVisible()).resolves.toBe(true);
    await expect(hint().isVisible()).resolves.toBe(true);

    await page.keyboard.press('ControlLeft');
    await lockBoxShown('Screen Locked');
    const box = await lockBox().boundingBox();
    expect(box).not.toBeNull();
    expect(Math.abs(box!.x + box!.width / 2 - 960)).toBeLessThanOrEqual(1);
    expect(Math.abs(box!.y + box!.height / 2 - 540)).toBeLessThanOrEqual(1);
    // Red glyph and text on the dark box, no green.
    expect(await countColour(box!, [0x20, 0x23, 0x2a])).toBeGreaterThan((box!.width * box!.height) / 2);
    expect(await countColour(box!, [255, 0, 0])).toBeGreaterThan(50);
    expect(await countColour(box!, [0, 128, 0])).toBe(0);

    await expect.poll(async () => (await hostState(page)).fullscreen, { timeout: hostAnswerMs }).toBe(true);
    expect(await controls().count()).toBe(0);
    expect(await hint().count()).toBe(0);
    expect(await underPointer()).toEqual({ overlay: true, cursor: 'none' });

    // Unlocking brings controls and hint back and shows the green message.
    await page.keyboard.press('ControlRight');
    await lockBoxShown('Screen Unlocked');
    const again = (await lockBox().boundingBox())!;
    expect(await countColour(again, [0, 128, 0])).toBeGreaterThan(50);
    expect(await countColour(again, [255, 0, 0])).toBe(0);
    await expect(controls().isVisible()).resolves.toBe(true);
    await expect(hint().isVisible()).resolves.toBe(true);
    expect((await underPointer()).overlay).toBe(false);
  });

  it('restarts the 2000 ms on a second press, then fades the box out over 300 ms', timedByFrames, async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    // Record, at every frame, when it began, the box's opacity (or its absence) and text and
    // when they were read, and the key presses.
    await page.evaluate(() => {
      const w = window as unknown as { frames: [number, number | null, string, number][]; keys: number[] };
      w.frames = [];
      w.keys = [];
      // When the page handles each press, just before the screen's own handler.
      addEventListener('keydown', () => w.keys.push(performance.now()), true);
      const frame = (now: number) => {
        const status = document.querySelector('[data-testid="lock-message"]');
        const box = status?.parentElement;
        // The glyph is a character of the icon font before the text; keep the words only.
        const words = status?.lastElementChild?.textContent ?? '';
        w.frames.push([now, box ? Number(getComputedStyle(box).opacity) : null, words, performance.now()]);
        if (now < 5000 + (w.keys[0] ?? now)) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await page.keyboard.press('ControlLeft');
    await page.waitForTimeout(1000);
    await page.keyboard.press('ControlLeft');
    await page.waitForTimeout(3000);
    const { frames, keys } = await page.evaluate(() => {
      const w = window as unknown as { frames: [number, number | null, string, number][]; keys: number[] };
      return { frames: w.frames, keys: w.keys };
    });
    const [first, second] = keys as [number, number];
    const times = frames.map(([t]) => t);
    /** The machine's usual frame interval in this run: about 17 ms on an idle machine. */
    const gaps = times.slice(1).map((t, i) => t - times[i]!).sort((a, b) => a - b);
    const frame = gaps[Math.floor(gaps.length / 2)]!;
    // The fades are linear, so each frame part-way through one tells when it began: its
    // opacity times 300 ms before (or, fading out, its remaining opacity). Every such frame
    // giving the same instant shows a fade of exactly 300 ms, whatever the frame rate.
    const switched = frames.find(([, , text]) => text === 'Screen Unlocked')?.[0] ?? Number.NaN;
    const fadeStarts = (from: number, to: number, rising: boolean) =>
      frames
        .filter(([t, o]) => t > from && t < to && o !== null && o > 0 && o < 1)
        .map(([t, o]) => t - (rising ? o! : 1 - o!) * 300);
    const expectOneStart = (starts: number[]) => {
      expect(starts.length).toBeGreaterThanOrEqual(2);
      expect(Math.max(...starts) - Math.min(...starts)).toBeLessThanOrEqual(0.5);
      return starts[0]!;
    };
    const fadeIn = expectOneStart(fadeStarts(first, second, true));
    const fadeOut = expectOneStart(fadeStarts(switched, Infinity, false));
    const gone = frames.find(([t, o]) => t > fadeOut && o === null)?.[0] ?? Number.NaN;

    // Fades in from the first press (within the frame that handles it and the two the
    // browser takes to start a fade), then says "Screen Locked" in full until the second.
    expect(fadeIn).toBeGreaterThanOrEqual(first - frame);
    expect(framesBegun(times, first, fadeIn)).toBeLessThanOrEqual(3);
    const full = frames.filter(([t, , , read]) => t >= fadeIn + 300 && read < second);
    expect(full.length).toBeGreaterThan(0);
    expect(full.every(([, o, text]) => o === 1 && text === 'Screen Locked')).toBe(true);
    // Switches at once, stays fully shown for 2000 ms from the second press (not from the
    // first), then fades out over 300 ms and is gone.
    expect(framesBegun(times, second, switched)).toBeLessThanOrEqual(2);
    expect(fadeOut).toBeGreaterThanOrEqual(second + 2000 - frame);
    expect(framesBegun(times, second + 2000, fadeOut)).toBeLessThanOrEqual(2);
    expect(frames.filter(([t]) => t >= switched && t < fadeOut).every(([, o]) => o === 1)).toBe(true);
    // Nothing shows once the fade has ended; the box leaves the page on a timer of the same
    // 300 ms, started a frame or two after the fade.
    expect(frames.filter(([t]) => t >= fadeOut + 300).every(([, o]) => (o ?? 0) < 0.001)).toBe(true);
    expect(gone).toBeGreaterThanOrEqual(fadeOut + 300 - frame);
    expect(framesBegun(times, fadeOut + 300, gone)).toBeLessThanOrEqual(3);
    expect(frames.filter(([t]) => t >= gone).every(([, o]) => o === null)).toBe(true);
  });

  it('leaves fullscreen on Escape while still locked, and unlocking keeps the window as it is', async () => {
    page = await openWithHost(suite.browser, suite.server.origin, { fullscreen: false });
    await page.keyboard.press('Control');
    await expect.poll(() => hostOperations(page), { timeout: hostAnswerMs }).toEqual(['isFullscreen', 'setFullscreen(true)']);

    await page.keyboard.press('Escape');
    await expect.poll(async () => (await hostState(page)).fullscreen, { timeout: hostAnswerMs }).toBe(false);
    expect((await underPointer()).overlay).toBe(true);

    // Escape while windowed asks nothing; unlocking never touches fullscreen.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control');
    await page.waitForTimeout(100);
    expect(await hostOperations(page)).toEqual(['isFullscreen', 'setFullscreen(true)', 'isFullscreen', 'setFullscreen(false)']);
  });

  it('ignores Space and the swipe while locked, but the close button still closes an open sheet', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    await page.keyboard.press('Control');
    await page.keyboard.press('Space');
    await mouseDrag(page, { x: 960, y: 800 }, { x: 960, y: 400 }, { steps: 8 });
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBeNull();

    await page.keyboard.press('Control');
    await page.keyboard.press('Space');
    await waitOpen(page);
    await page.keyboard.press('Control');
    await page.keyboard.press('Space');
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBe(540);
    // The pointer hides over the locked screen only, not over the sheet above it.
    expect(await page.evaluate(() => getComputedStyle(document.elementFromPoint(960, 800)!).cursor)).not.toBe('none');
    await page.getByTestId('close-options').click();
    await waitClosed(page);
  });

  it('has no overlay while a scrolling mode is on, so the markers still scroll', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    await page.keyboard.press('Space');
    await waitOpen(page);
    await page.getByTestId('switch-vertical').click();
    await page.getByTestId('close-options').click();
    await waitClosed(page);

    await page.keyboard.press('Control');
    await expect.poll(underPointer, { timeout: hostAnswerMs }).toEqual({ overlay: false, cursor: 'none' });
    const surface = page.getByTestId('scroll-surface');
    const before = await surface.evaluate((el) => el.scrollTop);
    await page.mouse.move(300, 300);
    await page.mouse.wheel(0, 400);
    await expect.poll(() => surface.evaluate((el) => el.scrollTop), { timeout: 5000 }).not.toBe(before);
  });

  it('toggles on a touch that leaves exactly three fingers down, not on a fourth', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    const cdp = await page.context().newCDPSession(page);
    const fingers = (n: number) => Array.from({ length: n }, (_, i) => ({ x: 300 + 200 * i, y: 300, id: i + 1 }));
    const touch = async (type: 'touchStart' | 'touchEnd', n: number) => {
      await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: fingers(n) });
    };
    const locked = async () => (await controls().count()) === 0;

    await touch('touchStart', 1);
    await touch('touchStart', 2);
    expect(await locked()).toBe(false);
    await touch('touchStart', 3);
    expect(await locked()).toBe(true);
    await touch('touchStart', 4);
    expect(await locked()).toBe(true);
    // Lift the fourth and the third, land the third again: three down again, so it unlocks.
    await touch('touchEnd', 3);
    await touch('touchEnd', 2);
    await touch('touchStart', 3);
    expect(await locked()).toBe(false);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  });
});
