import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { decodePng, differingPixels, openPage } from './harness/browser';
import { useServedFixture } from './harness/fixture';
import { useBrowserSuite } from './harness/suite';
import { hostAnswerMs, hostState, openWithHost } from './fakeHost';
import { openScreen, openSheet, waitClosed } from './settingsPage';
import { framesBegun, timedByFrames } from './harness/timing';

const W = 1920;
const H = 1080;

let page: Page;
const suite = useBrowserSuite(() => page);

type Axis = 'vertical' | 'horizontal';

/** [scrollTop, scrollLeft] of the scroll surface, or null when there is none. */
function offsets(): Promise<[number, number] | null> {
  return page.evaluate(() => {
    const surface = document.querySelector<HTMLElement>('[data-testid="scroll-surface"]');
    return surface ? [surface.scrollTop, surface.scrollLeft] : null;
  });
}

/** Waits for the surface to rest at [top, left]. */
async function expectOffsets(top: number, left: number): Promise<void> {
  await expect.poll(offsets).toEqual([top, left]);
}

/** Moves the surface the way the browser does for the user, then lets recentering settle. */
async function scrollSurfaceTo(axis: Axis, offset: number): Promise<void> {
  await page.evaluate(
    ([along, to]) => {
      const surface = document.querySelector<HTMLElement>('[data-testid="scroll-surface"]')!;
      if (along === 'vertical') surface.scrollTop = to;
      else surface.scrollLeft = to;
    },
    [axis, offset] as const,
  );
  await settle();
}

/** Long enough for the final scroll event (100 ms after the last) and the jump's frame. */
const settle = () => page.waitForTimeout(200);

/** A screenshot as PNG bytes; the encoder is deterministic, so equal bytes mean equal pictures. */
const shot = (clip?: { x: number; y: number; width: number; height: number }) => page.screenshot({ type: 'png', clip });

/** Pixels whose colour differs between two screenshots of the same size. */
function differingShots(pngA: Buffer, pngB: Buffer): number {
  return pngA.equals(pngB) ? 0 : differingPixels(decodePng(pngA), decodePng(pngB));
}

/**
 * One wheel notch over the surface, sent once. Headless Chromium applies a wheel scroll only
 * in a frame it draws, and draws none while nothing on the page changes; asking the page for
 * two animation frames makes it draw them.
 */
async function wheelNotch(dx: number, dy: number): Promise<void> {
  await page.mouse.wheel(dx, dy);
  await page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
}

/** Opens the sheet, presses the given controls in order, and closes it again. */
async function choose(...testIds: string[]): Promise<void> {
  await openSheet(page);
  for (const testId of testIds) await page.getByTestId(testId).click();
  await page.keyboard.press('Space');
  await waitClosed(page);
}

describe('endless scrolling', () => {
  beforeEach(async () => {
    page = await openScreen(suite.browser, suite.server.origin, W, H);
  });

  it('shows copy 0 at first and copy 4 100 ms later, with no visible change', timedByFrames, async () => {
    await openSheet(page);
    await page.getByTestId('tile-pattern5').click();
    // The upper half of the screen shows above the open sheet, dimmed alike in every shot.
    const upperHalf = () => shot({ x: 0, y: 0, width: W, height: H / 2 - 1 });
    const before = await upperHalf();
    // In page time: the click that turns the mode on, the moment the surface appears, and
    // each frame's start, the moment its callbacks ran and the surface's offset (−1 while
    // there is none), up to the first frame that shows the surface moved.
    await page.evaluate(() => {
      const times = { clicked: 0, shown: 0, frames: [] as [number, number, number][] };
      (window as unknown as { jumpTimes: typeof times }).jumpTimes = times;
      addEventListener('click', () => (times.clicked = performance.now()), { capture: true, once: true });
      new MutationObserver((_records, observer) => {
        if (!document.querySelector('[data-testid="scroll-surface"]')) return;
        observer.disconnect();
        times.shown = performance.now();
      }).observe(document.body, { childList: true, subtree: true });
      const frame = (now: number) => {
        const top = document.querySelector('[data-testid="scroll-surface"]')?.scrollTop ?? -1;
        times.frames.push([now, performance.now(), top]);
        if (top <= 0) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await page.getByTestId('switch-vertical').click();
    expect(differingShots(before, await upperHalf())).toBe(0);
    await expectOffsets(4 * H, 0);
    const { clicked, shown, frames } = await page.evaluate(
      () => (window as unknown as { jumpTimes: { clicked: number; shown: number; frames: [number, number, number][] } }).jumpTimes,
    );
    const [jumpFrame, jumpSeen, jumpTop] = frames.at(-1)!;
    expect(jumpTop).toBe(4 * H);
    // A frame drew the surface at copy 0 before the jump.
    expect(frames.some(([, , top]) => top === 0)).toBe(true);
    // The mode turns on in the click's handler, and the surface appears with its timer set:
    // the jump is seen no sooner than 100 ms after the click, and by the page's second
    // frame begun after 100 ms from the surface's appearance.
    expect(jumpSeen - clicked).toBeGreaterThanOrEqual(100);
    expect(framesBegun(frames.map(([begun]) => begun), shown + 100, jumpFrame)).toBeLessThanOrEqual(2);
    expect(differingShots(before, await upperHalf())).toBe(0);
  });

  it.each([
    ['vertical', 'switch-vertical', H],
    ['horizontal', 'switch-horizontal', W],
  ] as const)('%s: jumps by two copies at the band edges without changing the picture', async (axis, toggle, C) => {
    await choose('tile-pattern5', toggle);
    const at = (offset: number): [number, number] => (axis === 'vertical' ? [offset, 0] : [0, offset]);
    await expectOffsets(...at(4 * C));
    // [offset scrolled to, where recentering leaves it]; pictures are compared with the
    // same place inside the band, reached without a jump.
    for (const [from, to] of [
      [Math.round(1.7 * C), Math.round(1.7 * C) + 2 * C],
      [Math.round(0.5 * C), Math.round(0.5 * C) + 2 * C],
      [Math.round(6.5 * C), Math.round(6.5 * C) - 2 * C],
      [8 * C, 6 * C],
    ]) {
      await scrollSurfaceTo(axis, to);
      const reference = await shot();
      await scrollSurfaceTo(axis, from);
      await expectOffsets(...at(to));
      expect(differingShots(reference, await shot()), `${from} -> ${to}`).toBe(0);
    }
  });

  it.each([
    ['vertical', 'switch-vertical', H, [0, H / 4]],
    ['horizontal', 'switch-horizontal', W, [W / 4, 0]],
  ] as const)('%s: every wheel notch moves one quarter copy on, never reaching an end', async (axis, toggle, C, [dx, dy]) => {
    await choose(toggle);
    const at = (offset: number): [number, number] => (axis === 'vertical' ? [offset, 0] : [0, offset]);
    await expectOffsets(...at(4 * C));
    await page.mouse.move(W / 2, H / 2);
    const step = C / 4;
    // 32 notches each way, 8 copies, from the middle copy: well past either end. Onwards from
    // 4 C the 9th notch reaches 6.25 C, past 6.2 C, and every 8th after it; back from 6 C the
    // 17th reaches 1.75 C, under 1.8 C, and every 8th after it. A jump takes the view two
    // copies back against the movement.
    let expected = 4 * C;
    for (const [direction, jumpsAt, end] of [
      [1, [9, 17, 25], 6 * C],
      [-1, [17, 25], 2 * C],
    ] as const) {
      for (let n = 1; n <= 32; n += 1) {
        expected += direction * step;
        if ((jumpsAt as readonly number[]).includes(n)) expected -= direction * 2 * C;
        await wheelNotch(direction * dx, direction * dy);
        await expectOffsets(...at(expected));
      }
      expect(expected).toBe(end);
    }
  });

  it('changes every copy at once when the glyph, colour or size changes while scrolling', async () => {
    await openSheet(page);
    await page.getByTestId('switch-vertical').click();
    await expectOffsets(4 * H, 0);
    await page.getByTestId('type-ellipse').click();
    await page.getByTestId('marker-#0047bb').click();
    await page.getByTestId('marker-size').focus();
    for (let i = 0; i < 10; i += 1) await page.keyboard.press('ArrowRight');
    const size = Number(await page.getByTestId('marker-size').getAttribute('aria-valuenow'));
    expect(size).toBeCloseTo(59, 6);
    // Nine copies of the four markers of "pattern1", every one drawn alike.
    const markers = await page.locator('[data-marker]').evaluateAll((all) =>
      all.map((m) => {
        const box = m.getBoundingClientRect();
        const glyph = m.firstElementChild ?? m;
        return `${m.getAttribute('data-glyph')} ${getComputedStyle(glyph).color} ${box.width.toFixed(1)}x${box.height.toFixed(1)}`;
      }),
    );
    expect(markers).toHaveLength(9 * 4);
    expect(new Set(markers)).toEqual(new Set(['ellipse rgb(0, 71, 187) 59.0x59.0']));
  });

  it('keeps scrolling through a resize and a lock, copies still one first height apart', async () => {
    await page.context().close();
    page = await openWithHost(suite.browser, suite.server.origin);
    await choose('switch-vertical');
    await expectOffsets(4 * H, 0);
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.mouse.move(640, 360);
    await wheelNotch(0, H / 4);
    await expectOffsets(4.25 * H, 0);
    await page.keyboard.press('Control');
    await expect.poll(async () => (await hostState(page)).fullscreen, { timeout: hostAnswerMs }).toBe(true);
    expect(await page.getByTestId('control-fullscreen').count()).toBe(0);
    // Locked, the wheel still moves the markers, by the same copy spacing as before.
    await wheelNotch(0, H / 4);
    await expectOffsets(4.5 * H, 0);
    const copies = await page.locator('[data-marker="0"]').evaluateAll((all) => all.map((m) => m.getBoundingClientRect().top));
    expect(copies.slice(1).map((top, i) => top - copies[i]!)).toEqual(Array(8).fill(H));
  });

  it('repeats the initial jump when the mode changes or returns', async () => {
    await openSheet(page);
    const cases: Array<[string, [number, number]]> = [
      ['switch-vertical', [4 * H, 0]],
      ['switch-horizontal', [0, 4 * W]],
      ['switch-vertical', [4 * H, 0]],
    ];
    for (const [toggle, rest] of cases) {
      await page.getByTestId(toggle).click();
      await expectOffsets(...rest);
      await scrollSurfaceTo(toggle === 'switch-vertical' ? 'vertical' : 'horizontal', 3 * (rest[0] || rest[1]) / 4);
    }
    await page.getByTestId('switch-vertical').click();
    expect(await offsets()).toBeNull();
    await page.getByTestId('switch-vertical').click();
    await expectOffsets(4 * H, 0);
  });
});

describe('endless scrolling of an empty layout', () => {
  const fixtureServer = useServedFixture('e2e/fixtures/screen.tsx');

  it('still scrolls and recenters', async () => {
    const state = { markersPattern: 'no-such-layout', infiniteScroll: true };
    page = await openPage(suite.browser, `${fixtureServer.origin}/?state=${encodeURIComponent(JSON.stringify(state))}`, {
      width: W,
      height: H,
    });
    await expectOffsets(4 * H, 0);
    expect(await page.locator('[data-marker]').count()).toBe(0);
    await scrollSurfaceTo('vertical', H / 2);
    await expectOffsets(H / 2 + 2 * H, 0);
    await page.mouse.move(W / 2, H / 2);
    await wheelNotch(0, H / 4);
    await expectOffsets(2.75 * H, 0);
  });
});
