import type { CDPSession, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useBrowserSuite } from './harness/suite';
import { waitOpen } from './settingsPage';

const iPhone =
  'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1';
const iPad =
  'Mozilla/5.0 (iPad; CPU OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1';

let page: Page | undefined;
const suite = useBrowserSuite(() => page);

async function openPhone(width: number, height: number, scale: number, userAgent: string, initScript?: string): Promise<Page> {
  const context = await suite.browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale, isMobile: true, hasTouch: true, userAgent });
  const opened = await context.newPage();
  if (initScript) await opened.addInitScript(initScript);
  await opened.goto(suite.server.origin + '/', { waitUntil: 'load' });
  await opened.evaluate(() => document.fonts.ready.then(() => undefined));
  return opened;
}

/** Touch points moved together through the given positions, 16 ms apart by their time stamps. */
async function touch(cdp: CDPSession, tracks: [number, number][][]): Promise<void> {
  const at = (step: number) => tracks.map((track, id) => ({ x: track[step]![0], y: track[step]![1], id }));
  const start = Date.now() / 1000;
  const steps = tracks[0]!.length;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0), timestamp: start });
  for (let step = 1; step < steps; step += 1) {
    await new Promise((done) => setTimeout(done, 16));
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(step), timestamp: start + step * 0.016 });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [], timestamp: start + steps * 0.016 });
}

describe.each([
  ['a phone upright', 390, 844, 3, iPhone],
  ['a phone on its side', 844, 390, 3, iPhone],
  ['a tablet', 820, 1180, 2, iPad],
])('on %s', (_, width, height, scale, userAgent) => {
  it('shows the plate, names the gestures, opens the sheet on a swipe and locks on three fingers', async () => {
    page = await openPhone(width, height, scale, userAgent);
    // The first marker of the default layout is centred at 10 % of each side.
    const marker = (await page.locator('[data-marker="0"]').boundingBox())!;
    expect([marker.x, marker.y, marker.width, marker.height].map((v) => Math.round(v * scale) / scale)).toEqual(
      [width * 0.1 - 25, height * 0.1 - 25, 50, 50].map((v) => Math.round(v * scale) / scale),
    );
    await page.getByText('Swipe up for options').waitFor();
    await expect(page.getByText('Three fingers to un-/lock screen').isVisible()).resolves.toBe(true);
    await expect(page.getByText('Spacebar to open options').count()).resolves.toBe(0);
    // Pinching never zooms the plate.
    expect(await page.evaluate(() => document.querySelector('meta[name="viewport"]')!.getAttribute('content'))).toContain('user-scalable=no');

    const cdp = await page.context().newCDPSession(page);
    const x = width / 2;
    await touch(cdp, [[0, 1, 2, 3, 4, 5].map((i) => [x, height * (0.5 - i * 0.06)] as [number, number])]);
    await waitOpen(page);
    await page.getByTestId('modal-options').waitFor();
    const sheet = (await page.getByTestId('sheet').boundingBox())!;
    expect(sheet.x).toBeGreaterThanOrEqual(0);
    expect(sheet.x + sheet.width).toBeLessThanOrEqual(width);
    await page.keyboard.press('Space');
    await page.getByTestId('sheet').waitFor({ state: 'detached' });

    await touch(cdp, [0, 1, 2].map((i) => [[100 + 60 * i, height / 3]]));
    await page.getByText('Screen Locked').first().waitFor();
    await touch(cdp, [0, 1, 2].map((i) => [[100 + 60 * i, height / 3]]));
    await page.getByText('Screen Unlocked').first().waitFor();
  });
});

describe('without the Fullscreen API (iPhone Safari)', () => {
  it('the fullscreen button says that the installed app is the way', async () => {
    page = await openPhone(390, 844, 3, iPhone, 'delete Element.prototype.requestFullscreen;');
    await page.getByTestId('control-fullscreen').tap();
    await page.getByText('For fullscreen, add Quillora to the Home Screen and open it from there').waitFor();
    await page.getByTestId('fullscreen-note').waitFor({ state: 'detached', timeout: 10_000 });
  });
});
