import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { decodePng, hex } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { hostAnswerMs, hostState, openWithHost } from './fakeHost';
import { mouseDrag, sheetTop, waitOpen } from './settingsPage';

let page: Page;
const suite = useBrowserSuite(() => page);

const dialog = () => page.getByRole('dialog', { name: 'How to Use' });
const layerGone = () => page.waitForFunction(() => document.querySelector('[aria-labelledby="help-title"]') === null);

async function openHelp(size: { width?: number; height?: number } = {}, fullscreen = false) {
  page = await openWithHost(suite.browser, suite.server.origin, { fullscreen }, size);
  await page.getByTestId('control-help').click();
  await page.waitForTimeout(350);
}

describe('the help dialog', () => {
  it('fades in over the whole window and lists the commands, the support message and the links', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    // With the page's animations held still, the layer shows where its fade begins:
    // transparent. Let go, it ends fully shown.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Animation.enable');
    await cdp.send('Animation.setPlaybackRate', { playbackRate: 0 });
    await page.getByTestId('control-help').click();
    const layer = dialog().locator('../..');
    expect(await layer.evaluate((el) => getComputedStyle(el).opacity)).toBe('0');
    await cdp.send('Animation.setPlaybackRate', { playbackRate: 1 });
    await expect.poll(() => layer.evaluate((el) => getComputedStyle(el).opacity), { timeout: 5000 }).toBe('1');

    const text = (await dialog().innerText()).replace(/\s+/g, ' ');
    for (const part of [
      'How to Use',
      'Open Settings Press Spacebar or click the options button',
      'Lock/Unlock Screen Press CTRL key to lock or unlock the screen',
      'Toggle Fullscreen Press ESC or click the fullscreen button',
      'Infinite Scroll Enable vertical or horizontal infinite scrolling in settings',
      'You like Quillora? Support us!',
      'Thank you!',
      '\u2615 Buy me a coffee',
      'More info at example.com/quillora',
    ]) {
      expect(text).toContain(part);
    }
    // The overlay darkens the green screen to 10 %, the box is the dark surface.
    const box = (await dialog().boundingBox())!;
    const shot = decodePng(await page.screenshot({ type: 'png' }));
    expect(hex(shot.at(20, 20))).toBe('#000f05');
    expect(hex(shot.at(Math.round(box.x + 5), Math.round(box.y + box.height / 2)))).toBe('#20232a');
  });

  it.each([
    [1000, 800, 500],
    [1200, 800, 600],
    [1920, 1080, 600],
  ])('is half the window wide up to 600 (%i × %i → %i)', async (width, height, expected) => {
    await openHelp({ width, height });
    const box = (await dialog().boundingBox())!;
    expect(box.width).toBe(expected);
    expect(box.x + box.width / 2).toBe(width / 2);
  });

  it('stops at 90 % of a low window and scrolls its content', async () => {
    await openHelp({ width: 1200, height: 400 });
    const box = (await dialog().boundingBox())!;
    expect(box.height).toBe(360);
    const scrolled = await dialog().evaluate((el) => {
      const area = el.lastElementChild as HTMLElement;
      area.scrollTop = 10_000;
      return area.scrollTop;
    });
    expect(scrolled).toBeGreaterThan(0);
  });

  it('closes on releasing Escape (leaving fullscreen on the press) and by its close button, not by an overlay click', async () => {
    await openHelp({}, true);
    // A closing dialog stays 300 ms while it fades, so wait past that before looking.
    await page.mouse.click(50, 50);
    await page.keyboard.down('Escape');
    await page.waitForTimeout(400);
    expect((await hostState(page)).fullscreen).toBe(false);
    expect(await dialog().count()).toBe(1);
    await page.keyboard.up('Escape');
    await layerGone();

    await page.getByTestId('control-help').click();
    await page.waitForTimeout(350);
    await dialog().getByRole('button', { name: 'Close' }).click();
    await layerGone();
  });

  it('keeps Tab inside itself and gives the focus back when it closes', async () => {
    await openHelp();
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent);
    const order: (string | null | undefined)[] = [await focused()];
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Tab');
      order.push(await focused());
    }
    expect(order).toEqual(['Close', '\u2615 Buy me a coffee', 'example.com/quillora', 'Close']);
    await page.keyboard.press('Shift+Tab');
    expect(await focused()).toBe('example.com/quillora');

    await page.keyboard.press('Escape');
    await layerGone();
    expect(await focused()).toBe('Help');
  });

  it('leaves the keys working beneath it: Space opens the sheet, Control locks', async () => {
    await openHelp();
    await page.keyboard.press('Space');
    await waitOpen(page);
    await page.keyboard.press('Control');
    await expect.poll(() => page.getByTestId('control-help').count(), { timeout: hostAnswerMs }).toBe(0);
    expect(await sheetTop(page)).toBe(540);
    await expect(dialog().isVisible()).resolves.toBe(true);
    expect(await page.evaluate(() => getComputedStyle(document.elementFromPoint(960, 540)!).cursor)).not.toBe('none');
  });

  it('lets no gesture start through it: a fast upward drag and a three-finger touch change nothing', async () => {
    await openHelp();
    await mouseDrag(page, { x: 960, y: 900 }, { x: 960, y: 300 }, { steps: 8 });
    const cdp = await page.context().newCDPSession(page);
    const fingers = [1, 2, 3].map((id) => ({ x: 700 + 150 * id, y: 540, id }));
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBeNull();
    expect(await page.getByTestId('control-help').count()).toBe(1);
    expect((await hostState(page)).fullscreen).toBe(false);

    // The same gestures on the bare screen do act.
    await page.keyboard.press('Escape');
    await layerGone();
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await expect.poll(() => page.getByTestId('control-help').count()).toBe(0);
  });

  it('opens both addresses in a new window with no way back, leaving the main window as it was', async () => {
    await openHelp();
    await page.context().route('https://example.com/**', (route) => route.fulfill({ contentType: 'text/html', body: '<p>outside</p>' }));
    const start = page.url();
    for (const [press, address] of [
      [() => dialog().getByRole('button', { name: '\u2615 Buy me a coffee' }).click(), 'https://example.com/quillora/coffee'],
      [() => dialog().getByRole('link', { name: 'example.com/quillora' }).click(), 'https://example.com/quillora'],
    ] as const) {
      const [popup] = await Promise.all([page.context().waitForEvent('page'), press()]);
      await popup.waitForLoadState();
      expect(popup.url()).toBe(address);
      expect(await popup.evaluate(() => window.opener === null)).toBe(true);
      await popup.close();
    }
    expect(page.url()).toBe(start);
    await expect(dialog().isVisible()).resolves.toBe(true);
  });
});
