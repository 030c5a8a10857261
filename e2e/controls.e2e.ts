import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { decodePng, hex } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { openWithHost } from './fakeHost';
import { waitClosed, waitOpen } from './settingsPage';

const glyphMap = createRequire(import.meta.url)('react-native-vector-icons/glyphmaps/Ionicons.json') as Record<string, number>;
const glyph = (name: string) => String.fromCodePoint(glyphMap[name]!);

let page: Page;
const suite = useBrowserSuite(() => page);

const ids = ['control-fullscreen', 'control-settings', 'control-help'];

describe('the on-screen controls', () => {
  it('sit as three 50 × 50 dark boxes with white glyphs, 5 apart, centred 20 above the bottom', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    const boxes = await Promise.all(ids.map((id) => page.getByTestId(id).boundingBox()));
    const [a, b, c] = boxes.map((box) => box!);
    for (const box of [a!, b!, c!]) expect(box).toMatchObject({ width: 50, height: 50, y: 1080 - 20 - 50 });
    expect(b!.x - (a!.x + 50)).toBe(5);
    expect(c!.x - (b!.x + 50)).toBe(5);
    expect((a!.x + c!.x + 50) / 2).toBe(960);

    const texts = await Promise.all(ids.map((id) => page.getByTestId(id).textContent()));
    expect(texts).toEqual([glyph('expand'), glyph('options'), glyph('information-circle')]);
    expect(await page.getByTestId('control-help').evaluate((el) => getComputedStyle(el).cursor)).toBe('pointer');

    const shot = decodePng(await page.screenshot({ type: 'png', clip: { x: a!.x, y: a!.y, width: 170, height: 50 } }));
    expect(hex(shot.at(2, 2))).toBe('#20232a');
    // Between the boxes the green screen shows; inside each box the glyph draws white.
    expect(hex(shot.at(52, 25))).toBe('#009933');
    const whites = (from: number) => {
      let n = 0;
      for (let y = 10; y < 40; y++) for (let x = from + 10; x < from + 40; x++) if (hex(shot.at(x, y)) === '#ffffff') n++;
      return n;
    };
    for (const from of [0, 55, 110]) expect(whites(from)).toBeGreaterThan(30);
  });

  it('open the settings sheet and the help dialog, and switch the fullscreen glyph', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    await page.getByTestId('control-fullscreen').click();
    await expect.poll(() => page.getByTestId('control-fullscreen').textContent(), { timeout: 5000 }).toBe(glyph('contract'));

    await page.getByTestId('control-settings').click();
    await waitOpen(page);
    // The open sheet lies over the row: a click at a button's centre does not reach it.
    const help = (await page.getByTestId('control-help').boundingBox())!;
    const reached = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x!, y!)?.closest('[data-testid="control-help"]') !== null,
      [help.x + 25, help.y + 25],
    );
    expect(reached).toBe(false);
    await page.keyboard.press('Space');
    await waitClosed(page);

    await page.getByTestId('control-help').click();
    await expect(page.getByRole('dialog').isVisible()).resolves.toBe(true);
  });
});
