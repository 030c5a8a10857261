import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { decodePng, hex, type Picture } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { hostAnswerMs, openWithHost } from './fakeHost';
import { waitClosed, waitOpen } from './settingsPage';

const glyphMap = createRequire(import.meta.url)('react-native-vector-icons/glyphmaps/Ionicons.json') as Record<string, number>;
const glyph = (name: string) => String.fromCodePoint(glyphMap[name]!);

let page: Page;
const suite = useBrowserSuite(() => page);

const ids = ['control-fullscreen', 'control-settings', 'control-help'];

type Points = readonly (readonly [number, number])[];
/**
 * Where each 30 px glyph of a 50 × 50 control box (box-relative) is white ink and where the
 * box shows bare; each set fails on every other glyph.
 */
const glyphProbes: Record<string, { ink: Points; bare: Points }> = {
  // Corner brackets and their diagonals reaching in; nothing in the middle.
  expand: { ink: [[14, 18], [35, 18], [14, 31], [35, 31], [17, 17], [32, 17], [17, 32], [32, 32]], bare: [[25, 25], [25, 14], [14, 25], [35, 25]] },
  // Diagonals from the box corners to inner corner brackets; the edges beside the corners bare.
  contract: { ink: [[14, 14], [35, 14], [14, 35], [35, 35], [21, 21], [28, 21], [21, 28], [28, 28]], bare: [[14, 18], [35, 18], [18, 14], [25, 25]] },
  // Three full-width sliders with knobs right, left, right; bare between them.
  options: {
    ink: [[13, 17], [36, 17], [13, 25], [36, 25], [13, 32], [36, 32], [29, 15], [29, 19], [19, 23], [20, 26], [29, 34]],
    bare: [[25, 21], [25, 28], [13, 21], [36, 28], [25, 12]],
  },
  // A filled disc with the letter i cut out of it.
  'information-circle': { ink: [[14, 25], [35, 25], [25, 14], [25, 34], [18, 18], [32, 18], [18, 32], [32, 32]], bare: [[24, 19], [25, 19], [24, 23], [24, 30], [12, 12]] },
};

/** Checks the glyph of the box whose left edge is at `left` of the picture. */
function expectGlyph(shot: Picture, left: number, name: string) {
  const off = (want: readonly number[], tolerance: number) => ([x, y]: readonly [number, number]) =>
    shot.at(left + x, y).slice(0, 3).some((c, i) => Math.abs(c - want[i]!) > tolerance);
  const { ink, bare } = glyphProbes[name]!;
  const wrong = [...ink.filter(off([255, 255, 255], 16)), ...bare.filter(off([0x20, 0x23, 0x2a], 0))];
  expect(wrong.map(([x, y]) => `(${x}, ${y}) ${hex(shot.at(left + x, y))}`), name).toEqual([]);
}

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
    expectGlyph(shot, 0, 'expand');
    expectGlyph(shot, 55, 'options');
    expectGlyph(shot, 110, 'information-circle');
  });

  it('open the settings sheet and the help dialog, and switch the fullscreen glyph', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    await page.getByTestId('control-fullscreen').click();
    await expect.poll(() => page.getByTestId('control-fullscreen').textContent(), { timeout: hostAnswerMs }).toBe(glyph('contract'));
    const box = (await page.getByTestId('control-fullscreen').boundingBox())!;
    expectGlyph(decodePng(await page.screenshot({ type: 'png', clip: { ...box } })), 0, 'contract');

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
    await expect(page.getByRole('dialog', { name: 'How to Use' }).isVisible()).resolves.toBe(true);
  });

  it('ring the button focused from the keyboard in the accent colour, and none after a click', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    const accent = '#aceb1e';
    /** The 8 px band around a control, where its focus ring would draw. */
    const around = async (testId: string) => {
      const box = (await page.getByTestId(testId).boundingBox())!;
      const clip = { x: box.x - 8, y: box.y - 8, width: box.width + 16, height: box.height + 16 };
      return { clip, shot: decodePng(await page.screenshot({ type: 'png', clip })) };
    };
    const accentPixels = async (testId: string) => {
      const { clip, shot } = await around(testId);
      let n = 0;
      for (let y = 0; y < clip.height; y++) {
        for (let x = 0; x < clip.width; x++) {
          const inside = x >= 8 && x < clip.width - 8 && y >= 8 && y < clip.height - 8;
          if (!inside && hex(shot.at(x, y)) === accent) n++;
        }
      }
      return n;
    };
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-testid') ?? null);

    for (let presses = 0; presses < 5 && (await focused()) !== 'control-settings'; presses++) await page.keyboard.press('Tab');
    expect(await focused()).toBe('control-settings');
    // 2 px wide, 2 px off the box: the middle of each side lies 3 px outside it.
    const { clip, shot } = await around('control-settings');
    const [midX, midY] = [Math.floor(clip.width / 2), Math.floor(clip.height / 2)];
    const sides = [shot.at(5, midY), shot.at(clip.width - 6, midY), shot.at(midX, 5), shot.at(midX, clip.height - 6)];
    expect(sides.map(hex)).toEqual([accent, accent, accent, accent]);

    await page.getByTestId('control-fullscreen').click();
    expect(await focused()).toBe('control-fullscreen');
    for (const id of ids) expect(await accentPixels(id), id).toBe(0);
  });
});
