import type { CDPSession, Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { useBrowserSuite } from './harness/suite';
import { openScreen, openSheet, sheetTop, waitClosed } from './settingsPage';

// The settings sheet under a finger: the same drags and flings as with the mouse.

let page: Page;
let cdp: CDPSession;
const suite = useBrowserSuite(() => page);
beforeEach(async () => {
  page = await openScreen(suite.browser, suite.server.origin);
  cdp = await page.context().newCDPSession(page);
  await openSheet(page);
});

type Point = { x: number; y: number };

/**
 * One finger from a point through the given vertical offsets, `stepMs` apart by the events'
 * own times (so the speed the page measures does not depend on the machine), then lifted;
 * with `lift: false` it stays down.
 */
async function touchDrag(from: Point, offsets: number[], { stepMs = 8, lift = true } = {}): Promise<void> {
  const t0 = Date.now() / 1000;
  const at = (i: number, dy: number) => ({ touchPoints: [{ x: from.x, y: from.y + dy, id: 1 }], timestamp: t0 + (i * stepMs) / 1000 });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', ...at(0, 0) });
  for (const [i, dy] of offsets.entries()) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', ...at(i + 1, dy) });
  if (lift) await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [], timestamp: t0 + (offsets.length * stepMs) / 1000 });
}

const steps = (to: number, n: number) => Array.from({ length: n }, (_, i) => (to * (i + 1)) / n);
const handle = { x: 960, y: 552 };

describe('the settings sheet by touch', () => {
  it('follows a finger on its handle, returns after a short drag and closes after a long one', async () => {
    await touchDrag(handle, steps(50, 5), { lift: false });
    // Moves of a touch reach the page with the next frame.
    await expect.poll(() => sheetTop(page)).toBeCloseTo(590, 0);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: handle.x, y: handle.y + 20, id: 1 }] });
    await page.waitForTimeout(100);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBe(540);

    await touchDrag(handle, steps(400, 10), { stepMs: 30 });
    await waitClosed(page);
  });

  it('closes on a short fast fling downwards, and stays after the same drag done slowly', async () => {
    // 80 px in 40 ms: 2000 px/s adds 0.2 × 2000 = 400 to the 80 and passes the halfway mark.
    await touchDrag(handle, [...steps(80, 5), 80], { stepMs: 100 });
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBe(540);
    await touchDrag(handle, steps(80, 5), { stepMs: 8 });
    await waitClosed(page);
  });

  it('scrolls the options panel under an upward finger without lifting the sheet', async () => {
    const scrollTop = () => page.locator('[data-sheet-scroll]').evaluate((el) => el.scrollTop);
    // The left margin of the content, between controls.
    await touchDrag({ x: 490, y: 900 }, steps(-200, 10), { stepMs: 30 });
    await page.waitForTimeout(400);
    expect(await scrollTop()).toBe(200);
    expect(await sheetTop(page)).toBe(540);
  });
});
