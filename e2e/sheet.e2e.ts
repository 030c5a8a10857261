import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { openPage } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { centreOf, colourDistance, mouseDrag, openScreen, openSheet, pixel, sheetTop, waitClosed, waitOpen } from './settingsPage';
import { timedByFrames } from './harness/timing';

let page: Page;
const suite = useBrowserSuite(() => page);
beforeEach(async () => {
  page = await openScreen(suite.browser, suite.server.origin);
});

const hint = () => page.getByTestId('info-text');

describe('the settings sheet', () => {
  it('opens by a Space pressed the moment the page has run its script', async () => {
    await page.context().close();
    // The plate is on screen before the page's script runs; a key pressed at its sight counts.
    page = await openPage(suite.browser, `${suite.server.origin}/`, {
      initScript: `document.addEventListener('DOMContentLoaded', () => dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' })));`,
    });
    await waitOpen(page);
  });

  it('opens by Space over 250 ms to half the window, and closes by Space', timedByFrames, async () => {
    expect(await sheetTop(page)).toBeNull();
    // Record every frame from the key press on, with the sheet's top edge once it exists,
    // until the frame after the one that shows it open.
    await page.evaluate(() => {
      const w = window as unknown as { frames: [number, number | null][] };
      w.frames = [];
      const t0 = performance.now();
      const frame = (now: number) => {
        const sheet = document.querySelector('[data-testid="sheet"]');
        w.frames.push([now - t0, sheet ? sheet.getBoundingClientRect().top : null]);
        if (w.frames.filter(([, top]) => top === 540).length < 2) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await page.keyboard.press('Space');
    await waitOpen(page);
    await page.waitForFunction(() => (window as unknown as { frames: [number, number | null][] }).frames.filter(([, top]) => top === 540).length >= 2);
    const frames = await page.evaluate(() => (window as unknown as { frames: [number, number | null][] }).frames);
    const shown = frames.findIndex(([, top]) => top !== null);
    const arrived = frames.findIndex(([, top]) => top === 540);
    // It slides up from below, steadily, and stays at the open position once there.
    expect(shown).toBeGreaterThan(0);
    expect(frames[shown]![1]).toBeGreaterThan(800);
    expect(arrived).toBeGreaterThan(shown);
    const tops = frames.slice(shown).map(([, top]) => top!);
    for (let i = 1; i < tops.length; i++) expect(tops[i]).toBeLessThanOrEqual(tops[i - 1]!);
    // The move takes 250 ms from the frame that shows the sheet (or the one before, when the
    // sheet came up between two frames) to the first frame at or past its end: 250 ms within
    // one frame either side, whatever rate the machine manages.
    const [[before], [first], [lastMoving], [end]] = [frames[shown - 1]!, frames[shown]!, frames[arrived - 1]!, frames[arrived]!];
    expect(end - first).toBeGreaterThanOrEqual(250 - (first - before) - 1);
    expect(end - first).toBeLessThanOrEqual(250 + (end - lastMoving) + 1);
    // Sheet surface at the centre of the lower half; the screen above, dimmed by the
    // backdrop at 0.1 black: #009933 → #008a2e.
    expect(await pixel(page, 960, 800)).toBe('#20232a');
    expect(colourDistance(await pixel(page, 100, 300), '#008a2e')).toBeLessThanOrEqual(1);
    // 960 wide at 480 in a 1920 window.
    expect(await page.getByTestId('sheet').boundingBox()).toMatchObject({ x: 480, width: 960 });

    await page.keyboard.press('Space');
    await waitClosed(page);
    expect(await pixel(page, 100, 300)).toBe('#009933');
    expect(await pixel(page, 960, 800)).not.toBe('#20232a');
  });

  it('hides the hint only once it rests open, and shows it again once closed', async () => {
    await expect.poll(() => hint().count()).toBe(1);
    // Every frame: whether the hint shows, and the sheet's top edge while it exists.
    await page.evaluate(() => {
      const w = window as unknown as { seen: [boolean, number | null][] };
      w.seen = [];
      const frame = () => {
        const sheet = document.querySelector('[data-testid="sheet"]');
        w.seen.push([document.querySelector('[data-testid="info-text"]') !== null, sheet ? sheet.getBoundingClientRect().top : null]);
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    const seen = () => page.evaluate(() => (window as unknown as { seen: [boolean, number | null][] }).seen.splice(0));
    await page.keyboard.press('Space');
    await waitOpen(page);
    expect(await hint().count()).toBe(0);
    // While the sheet slides up the hint stays.
    expect((await seen()).filter(([shown, top]) => !shown && top !== 540)).toEqual([]);
    await page.keyboard.press('Space');
    await waitClosed(page);
    await expect.poll(() => hint().count()).toBe(1);
    // While it slides down the hint stays away.
    expect((await seen()).filter(([shown, top]) => shown && top !== null)).toEqual([]);
  });

  it('ignores a second Space while it is still sliding up', async () => {
    // The second press comes from the page itself, in the first frame that shows the sheet
    // (it starts below the window and slides up): a press from outside could arrive after
    // the slide on a busy machine.
    await page.evaluate(() => {
      const frame = () => {
        const top = document.querySelector('[data-testid="sheet"]')?.getBoundingClientRect().top;
        if (top === undefined || top <= 540) return void requestAnimationFrame(frame);
        window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' }));
        (window as unknown as { pressedAt?: number }).pressedAt = top;
      };
      requestAnimationFrame(frame);
    });
    await page.keyboard.press('Space');
    await waitOpen(page);
    expect(await page.evaluate(() => (window as unknown as { pressedAt?: number }).pressedAt)).toBeGreaterThan(540);
    await page.waitForTimeout(300);
    expect(await sheetTop(page)).toBe(540);
  });

  it('closes by its close button and by a click on the backdrop, which never reaches the screen', async () => {
    await openSheet(page);
    await page.getByTestId('close-options').click();
    await waitClosed(page);

    await openSheet(page);
    const target = await page.evaluate(() => document.elementFromPoint(960, 100)?.getAttribute('data-testid'));
    expect(target).toBe('sheet-backdrop');
    // A fast upward drag on the backdrop is no swipe: the backdrop takes it and closes.
    await mouseDrag(page, { x: 960, y: 400 }, { x: 960, y: 100 }, { steps: 6 });
    await waitClosed(page);
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBeNull();
  });

  it('follows a drag on the handle, returns after a short one and closes after a long one', async () => {
    await openSheet(page);
    const handle = { x: 960, y: 552 };
    await page.mouse.move(handle.x, handle.y);
    await page.mouse.down();
    await page.mouse.move(handle.x, handle.y + 50, { steps: 5 });
    expect(await sheetTop(page)).toBeCloseTo(590, 0);
    // Above the open position the handle pulls with resistance: 100 px up lifts it 25.1 px.
    await page.mouse.move(handle.x, handle.y - 100, { steps: 5 });
    expect(await sheetTop(page)).toBeCloseTo(514.9, 1);
    await page.waitForTimeout(100);
    await page.mouse.move(handle.x, handle.y + 40, { steps: 5 });
    await page.waitForTimeout(100);
    await page.mouse.up();
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBe(540);
    expect(await hint().count()).toBe(0);

    await mouseDrag(page, handle, { x: handle.x, y: handle.y + 400 }, { steps: 8 });
    await waitClosed(page);
    await expect.poll(() => hint().count()).toBe(1);
  });

  it('stays put under a level drag on the size slider, and moves under a vertical wobble', async () => {
    await openSheet(page);
    // The slider lies below the fold of a 1080 px window: the panel scrolls it into view,
    // and a downward content drag first takes that scroll back before it moves the sheet.
    await page.getByTestId('marker-size').scrollIntoViewIfNeeded();
    const scrolled = await page.locator('[data-sheet-scroll]').evaluate((el) => el.scrollTop);
    const slider = await centreOf(page, 'marker-size');
    await mouseDrag(page, slider, { x: slider.x + 200, y: slider.y + 1 }, { steps: 10 });
    await page.waitForTimeout(100);
    expect(await sheetTop(page)).toBe(540);

    await page.mouse.move(slider.x, slider.y);
    await page.mouse.down();
    await page.mouse.move(slider.x, slider.y + scrolled + 30, { steps: 5 });
    expect(await sheetTop(page)).toBeCloseTo(570, 0);
    // Held still before the release, so the lift is a drop rather than a downward fling
    // (whose speed would depend on how fast this busy machine delivered the moves).
    await page.waitForTimeout(100);
    await page.mouse.up();
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBe(540);
  });

  it('scrolls the panel back before a content drag moves the sheet, and never lifts it', async () => {
    await openSheet(page);
    const scrollTop = () => page.locator('[data-sheet-scroll]').evaluate((el) => el.scrollTop);
    await page.locator('[data-sheet-scroll]').evaluate((el) => (el.scrollTop = 100));
    // A point on the panel between controls: the left margin of the content.
    const start = { x: 490, y: 700 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x, start.y - 60, { steps: 4 });
    expect(await sheetTop(page)).toBe(540);
    expect(await scrollTop()).toBe(160);
    await page.mouse.move(start.x, start.y + 150, { steps: 8 });
    expect(await scrollTop()).toBe(0);
    expect(await sheetTop(page)).toBeCloseTo(590, 0);
    await page.waitForTimeout(100);
    await page.mouse.up();
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBe(540);
  });

  it('follows the window size while open', async () => {
    await openSheet(page);
    await page.setViewportSize({ width: 1000, height: 800 });
    await expect.poll(() => sheetTop(page)).toBe(400);
    expect(await page.getByTestId('sheet').boundingBox()).toMatchObject({ x: 200, width: 600 });
  });
});

describe('the upward swipe', () => {
  const from = { x: 960, y: 800 };

  it.each<[string, { x: number; y: number }, Parameters<typeof mouseDrag>[3], boolean]>([
    ['a fast upward drag opens', { x: 960, y: 400 }, { steps: 8 }, true],
    ['a slow upward drag does not', { x: 960, y: 600 }, { steps: 20, stepMs: 16 }, false],
    ['a fast diagonal drag does not', { x: 1360, y: 400 }, { steps: 8 }, false],
    // Just inside and just outside the 15° limit, in steps of 48 px up and 12 or 14 px across
    // (14.0° and 16.3°): whole pixels, so the points stay on one line however the page rounds
    // them or a busy browser merges moves.
    ['a fast drag 14° off straight up opens', { x: 960 + 96, y: 416 }, { steps: 8 }, true],
    ['a fast drag 16° off straight up does not', { x: 960 - 112, y: 416 }, { steps: 8 }, false],
    ['a fast drag with the right button does not', { x: 960, y: 400 }, { steps: 8, button: 'right' }, false],
  ])('%s', async (_, to, options, opens) => {
    await mouseDrag(page, from, to, options);
    if (opens) {
      await waitOpen(page);
    } else {
      await page.waitForTimeout(400);
      expect(await sheetTop(page)).toBeNull();
    }
  });

  it('opens on a fast upward drag over the still left by a closing', async () => {
    await page.keyboard.press('Space');
    await waitOpen(page);
    await page.keyboard.press('Space');
    await waitClosed(page);
    await expect.poll(() => page.getByTestId('still').count()).toBe(1);
    await mouseDrag(page, from, { x: 960, y: 400 }, { steps: 8 });
    await waitOpen(page);
  });

  it('does nothing for two fingers swiping up together', async () => {
    const cdp = await page.context().newCDPSession(page);
    // A swipe of the given fingers from y 800 to 400, its events 8 ms apart by their own
    // times, so it is fast however busy the machine is.
    const swipe = async (xs: number[]) => {
      const t0 = Date.now() / 1000;
      const at = (i: number, y: number) => ({ touchPoints: xs.map((x, id) => ({ x, y, id: id + 1 })), timestamp: t0 + (i * 8) / 1000 });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', ...at(0, 800) });
      for (let i = 1; i <= 10; i++) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', ...at(i, 800 - 40 * i) });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [], timestamp: t0 + 88 / 1000 });
    };
    await swipe([900, 1020]);
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBeNull();

    // The same swipe with one finger opens the sheet.
    await swipe([960]);
    await waitOpen(page);
  });
});
