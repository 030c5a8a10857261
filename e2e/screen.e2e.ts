import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { hex, launchBrowser, openPage, screenshot, type Picture } from './harness/browser';
import { useServedFixture } from './harness/fixture';
import type { MarkerType } from '../ui/plate/markerTypes';
import { serveDist, type StaticServer } from './harness/server';

const green = '#009933';
const black = '#000000';
const white = '#ffffff';
const hintBox = '#20232a';

/** The colour of a pixel, with a little room for anti-aliasing. */
function near(picture: Picture, x: number, y: number, colour: string, tolerance = 6): boolean {
  const want = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
  return picture.at(x, y).slice(0, 3).every((c, i) => Math.abs(c - want[i]) <= tolerance);
}

function expectColours(picture: Picture, points: readonly (readonly [number, number])[], colour: string, tolerance = 6, what = '') {
  const wrong = points.filter(([x, y]) => !near(picture, x, y, colour, tolerance)).map(([x, y]) => `(${x}, ${y}) ${hex(picture.at(x, y))}`);
  expect(wrong, `${what} expected ${colour}`.trim()).toEqual([]);
}

const markerBox = (page: Page, index: number) => page.locator(`[data-marker="${index}"]`).boundingBox();

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

describe('the built start page', () => {
  let server: StaticServer;
  beforeAll(async () => {
    server = await serveDist();
  });
  afterAll(async () => {
    await server?.close();
  });

  it.each([
    ['with the script', true],
    ['without JavaScript', false],
  ])('shows the default plate and the hint %s', async (_, javaScriptEnabled) => {
    const page = await openPage(browser, server.origin + '/', { javaScriptEnabled });
    const shot = await screenshot(page);
    expect([shot.width, shot.height]).toEqual([1920, 1080]);
    expectColours(shot, [[0, 0], [1919, 0], [0, 1079], [1919, 1079], [960, 300], [167, 83], [216, 132]], green);
    // Plus signs centred at 10 % and 90 %, arms reaching well out from the centre and nothing
    // on the diagonals between them.
    const centres = [[192, 108], [1728, 108], [192, 972], [1728, 972]] as const;
    expectColours(shot, centres, black);
    expectColours(shot, centres.flatMap(([x, y]) => [[x - 12, y], [x + 12, y], [x, y - 12], [x, y + 12]] as const), black);
    expectColours(shot, centres.flatMap(([x, y]) => [[x - 8, y - 8], [x + 8, y - 8], [x - 8, y + 8], [x + 8, y + 8]] as const), green);
    expect(await markerBox(page, 0)).toEqual({ x: 167, y: 83, width: 50, height: 50 });

    await expect(page.getByText('Spacebar to open options').isVisible()).resolves.toBe(true);
    await expect(page.getByText('CTRL key to un-/lock screen').isVisible()).resolves.toBe(true);
    const hint = await page.locator('[data-testid="info-text"]').boundingBox();
    expect(hint).toMatchObject({ x: 768, width: 384 });
    expect(Math.round(hint?.y ?? 0)).toBe(720);
    expectColours(shot, [[772, 724]], hintBox);
    await page.context().close();
  });

  it('hydrates the pre-rendered markup instead of rebuilding it', async () => {
    // Marks the parsed markup's nodes before any page script can run.
    const initScript = `new MutationObserver((_, observer) => {
      const nodes = document.querySelectorAll('[data-marker], [data-testid="info-text"]');
      if (nodes.length < 5) return;
      for (const node of nodes) node.quilloraParsed = true;
      observer.disconnect();
    }).observe(document, { childList: true, subtree: true });`;
    const page = await openPage(browser, server.origin + '/', { initScript });
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // The main screen's effects run only once the script has taken the page over.
    await page.waitForSelector('style#quillora-hidden-scrollbars', { state: 'attached' });
    const kept = await page.evaluate(() =>
      [...document.querySelectorAll('[data-marker], [data-testid="info-text"]')].map(
        (node) => (node as unknown as { quilloraParsed?: boolean }).quilloraParsed === true,
      ),
    );
    expect(kept).toEqual([true, true, true, true, true]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe('the main screen in chosen settings', () => {
  const server = useServedFixture('e2e/fixtures/screen.tsx');

  const open = (state: object, size: { width: number; height: number; deviceScaleFactor?: number } = { width: 1920, height: 1080 }) =>
    openPage(browser, `${server.origin}/?state=${encodeURIComponent(JSON.stringify(state))}`, size);

  const grid = (xs: number[], ys: number[]) => ys.flatMap((y) => xs.map((x) => [x, y] as const));

  it.each([
    ['pattern3', grid([576, 1344], [216, 864])],
    ['pattern5', grid([192, 576, 960, 1344, 1728], [108, 324, 540, 756, 972])],
    ['pattern2', [[192, 108], [1728, 108], [192, 972], [1728, 972], [960, 540]] as const],
  ])('%s puts its markers at the layout percentages', async (markersPattern, centres) => {
    const page = await open({ markersPattern });
    const boxes = await page.locator('[data-marker]').evaluateAll((markers) =>
      markers.map((m) => m.getBoundingClientRect()).map((r) => [r.x + r.width / 2, r.y + r.height / 2]),
    );
    expect(boxes).toEqual(centres);
    // The hint box lies over the markers it covers; every other centre shows its plus sign.
    const hint = await page.locator('[data-testid="info-text"]').boundingBox();
    const covered = ([x, y]: readonly [number, number]) =>
      hint !== null && x >= hint.x && x < hint.x + hint.width && y >= hint.y && y < hint.y + hint.height;
    expectColours(await screenshot(page), centres.filter((c) => !covered(c)), black);
    await page.context().close();
  });

  // At a fractional ratio every marker's corner is on a device pixel and its middle within
  // half a device pixel of the layout's point; a drawn marker is a picture of whole device
  // pixels (a tag: 10 cells of 5), the font glyph's box keeps its laid-out size.
  it.each([
    ['add', 1.5, 37.296875 * 1.5], // 37.3 in layout's steps of 1/64
    ['square', 1.25, 47],
    ['round', 1.5, 56],
    ['tag', 1.5, 50],
  ])('puts "%s" markers on device pixels at their layout points at ratio %s', async (iconName, ratio, side) => {
    const page = await open({ markersPattern: 'pattern5', iconName, iconSize: 37.3 }, { width: 1920, height: 1080, deviceScaleFactor: ratio });
    const boxes = await page.locator('[data-marker]').evaluateAll((markers) =>
      markers.map((m) => m.getBoundingClientRect()).map((r) => [r.x, r.y, r.width] as const),
    );
    const points = grid([192, 576, 960, 1344, 1728], [108, 324, 540, 756, 972]);
    expect(boxes).toHaveLength(points.length);
    boxes.forEach(([x, y, width], i) => {
      expect(width * ratio).toBeCloseTo(side, 3);
      [x * ratio, y * ratio].forEach((corner, axis) => {
        expect(corner).toBeCloseTo(Math.round(corner), 3);
        expect(Math.abs(corner + side / 2 - points[i][axis] * ratio)).toBeLessThanOrEqual(0.501);
      });
    });
    await page.context().close();
  });

  it('shows the background alone, in exactly its colour, for a layout the table lacks', async () => {
    const page = await open({ markersPattern: 'pattern9', backgroundColor: '#12ab7f' });
    const shot = await screenshot(page);
    expectColours(shot, grid([0, 192, 576, 960, 1344, 1728, 1919], [0, 108, 216, 540, 864, 972, 1079]), '#12ab7f', 0);
    await page.context().close();
  });

  it('draws each glyph in its box, told apart where the glyphs differ', async () => {
    // A box of 100 centred at (192, 108) of pattern1 (x 142 to 242, y 58 to 158); the tracking
    // glyphs' view box maps 3.75 units to a pixel. Each glyph is probed where the others
    // differ from it: arm tips, diagonals, the disc's rim, the square's corner symbols.
    const red = '#ff0000';
    const probes: Record<string, readonly (readonly [string, readonly (readonly [number, number])[]])[]> = {
      // Arm tips inked, the diagonals between them bare.
      add: [[red, [[192, 108], [164, 108], [220, 108], [192, 80], [192, 135]]], [green, [[175, 90], [209, 90], [175, 126], [209, 126]]]],
      // Diagonal tips inked, the places of the plus sign's arm tips bare.
      close: [[red, [[192, 108], [172, 88], [211, 88], [172, 128], [211, 128]]], [green, [[164, 108], [220, 108], [192, 80], [192, 135]]]],
      // A filled disc out to its rim, with the box corners bare.
      ellipse: [
        [red, [[192, 108], [157, 108], [227, 108], [192, 73], [192, 143], [175, 90], [209, 126]]],
        [green, [[148, 64], [236, 64], [148, 152], [236, 152]]],
      ],
      square: [
        [black, [
          [144, 60], [239, 60], [144, 155], [239, 155], [192, 60], [144, 108], // the square round the disc
          [152, 62], [234, 65], // beside the arrowhead at top-left, between the plus arms at top-right
          [192, 126], // the triangle ring's base, below the centre: it points up
          [185, 107], [199, 107], [192, 99], [192, 115], // the cross bars
        ]],
        [white, [
          [152, 108], [232, 108], [192, 148], [192, 140], [186, 115], // the disc and the inner triangle
          [232, 68], [236, 68], [232, 62], [152, 148], [152, 153], // plus signs top-right and bottom-left
          [149, 65], [234, 150], // arrowheads top-left and bottom-right
        ]],
      ],
      // Black top-left and bottom-right, white top-right and bottom-left, out to the rim.
      round: [
        [black, [[172, 88], [212, 128], [152, 100], [232, 116], [184, 70], [200, 146]]],
        [white, [[212, 88], [172, 128], [232, 100], [152, 116], [200, 70], [184, 146]]],
        [green, [[146, 62], [238, 62], [146, 154], [238, 154]]],
      ],
    };
    const page = await open({ iconSize: 100, iconColor: red });
    const show = async (iconName: string) => {
      // Any text, a glyph the page does not know too.
      await page.evaluate((name) => window.setQuilloraState({ iconName: name as MarkerType }), iconName);
      await page.waitForFunction((name) => document.querySelector('[data-marker="0"]')?.getAttribute('data-glyph') === name, iconName);
    };
    for (const [name, colours] of Object.entries(probes)) {
      await show(name);
      const shot = await screenshot(page);
      for (const [colour, points] of colours) expectColours(shot, points, colour, 6, name);
    }

    await show('no-such-glyph');
    await expect(page.locator('[data-marker="0"]').textContent()).resolves.toBe('?');
    await page.context().close();
  });

  it('keeps static markers at their percentages when the window is resized', async () => {
    const page = await open({});
    await page.setViewportSize({ width: 1000, height: 600 });
    await page.waitForFunction(() => window.innerWidth === 1000);
    expect(await markerBox(page, 3)).toEqual({ x: 875, y: 515, width: 50, height: 50 });
    const shot = await screenshot(page);
    expectColours(shot, [[100, 60], [900, 60], [100, 540], [900, 540]], black);
    await page.context().close();
  });

  it.each([
    [1399, 0.4, 0.3],
    [1400, 0.2, 0.4],
  ])('a window %i wide gets a hint box %f of its width', async (width, share, start) => {
    const page = await open({}, { width, height: 800 });
    const hint = await page.locator('[data-testid="info-text"]').boundingBox();
    expect(hint?.width).toBeCloseTo(width * share, 1);
    expect(hint?.x).toBeCloseTo(width * start, 1);
    await page.context().close();
  });
});
