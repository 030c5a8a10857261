import type { Browser, Page } from 'playwright-core';
import { decodePng, hex, openPage } from './harness/browser';
import { sheetRestsOpen } from './harness/sheetAtRest';

/** Helpers shared by the settings-sheet tests: open the screen, drive and read the sheet. */

export async function openScreen(browser: Browser, origin: string, width = 1920, height = 1080): Promise<Page> {
  return openPage(browser, `${origin}/`, { width, height });
}

/** "#rrggbb" of one viewport pixel. */
export async function pixel(page: Page, x: number, y: number): Promise<string> {
  const png = await page.screenshot({ type: 'png', clip: { x, y, width: 1, height: 1 } });
  return hex(decodePng(png).at(0, 0));
}

/** The sheet's top edge in the viewport, or null while it does not exist. */
export function sheetTop(page: Page): Promise<number | null> {
  return page.evaluate(() => {
    const sheet = document.querySelector('[data-testid="sheet"]');
    return sheet ? sheet.getBoundingClientRect().top : null;
  });
}

/** Waits until the sheet rests open (see `sheetRestsOpen`). */
export async function waitOpen(page: Page): Promise<void> {
  await page.waitForFunction(sheetRestsOpen);
}

/** Waits until the sheet has closed and its content is gone. */
export async function waitClosed(page: Page): Promise<void> {
  await page.waitForFunction(() => document.querySelector('[data-testid="sheet"]') === null);
}

export async function openSheet(page: Page): Promise<void> {
  await page.keyboard.press('Space');
  await waitOpen(page);
}

/** Centre of an element found by its test id. */
export async function centreOf(page: Page, testId: string): Promise<{ x: number; y: number }> {
  const box = await page.getByTestId(testId).boundingBox();
  if (!box) throw new Error(`${testId} is not shown`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/**
 * A mouse press at the first point, moves through the others, and a release at the last.
 * The events carry their own times, `stepMs` apart, so the speeds the page measures do not
 * depend on how busy the machine is.
 */
export async function mousePath(
  page: Page,
  points: readonly { x: number; y: number }[],
  { stepMs = 8, button = 'left' as 'left' | 'right' } = {},
): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  const buttons = button === 'left' ? 1 : 2;
  const t0 = Date.now() / 1000;
  const at = (i: number) => ({ ...points[i]!, timestamp: t0 + (i * stepMs) / 1000 });
  const last = points.length - 1;
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...at(0), button: 'none' });
  await cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...at(0), button, buttons, clickCount: 1 });
  for (let i = 1; i <= last; i++) {
    await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...at(i), button, buttons });
  }
  await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...at(last), button, buttons: 0, clickCount: 1 });
  await cdp.detach();
}

/** A mouse drag from one point to another in `steps` moves `stepMs` apart (see mousePath). */
export function mouseDrag(
  page: Page,
  from: { x: number; y: number },
  to: { x: number; y: number },
  { steps = 10, stepMs = 8, button = 'left' as 'left' | 'right' } = {},
): Promise<void> {
  const points = Array.from({ length: steps + 1 }, (_, i) => ({
    x: from.x + ((to.x - from.x) * i) / steps,
    y: from.y + ((to.y - from.y) * i) / steps,
  }));
  return mousePath(page, points, { stepMs, button });
}

/** Largest channel difference between two "#rrggbb" colours. */
export function colourDistance(a: string, b: string): number {
  const channels = (c: string) => [1, 3, 5].map((i) => Number.parseInt(c.slice(i, i + 2), 16));
  const [x, y] = [channels(a), channels(b)];
  return Math.max(...x.map((v, i) => Math.abs(v - y[i]!)));
}

/** A colour as it shows beneath the open sheet's backdrop (black at 0.1 opacity). */
export function dimmed(colour: string): string {
  return '#' + [1, 3, 5].map((i) => Math.round(Number.parseInt(colour.slice(i, i + 2), 16) * 0.9).toString(16).padStart(2, '0')).join('');
}
