import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { patterns } from '../ui/plate/layouts';
import { openPage, screenshot, type Picture } from './harness/browser';
import { detectTags, type TagDetection } from './harness/detectors';
import { useServedFixture } from './harness/fixture';
import { useBrowserSuite } from './harness/suite';
import { openSheet, waitClosed } from './settingsPage';

const W = 1920;
const H = 1080;

const suite = useBrowserSuite();
const server = useServedFixture('e2e/fixtures/screen.tsx');

/** The screen at a device-pixel ratio, with the hint box and on-screen buttons hidden: they would cover tags. */
async function openScreen(ratio: number): Promise<Page> {
  const page = await openPage(suite.browser, `${server.origin}/`, { width: W, height: H, deviceScaleFactor: ratio });
  await page.addStyleTag({ content: '[data-testid="info-text"],[data-testid^="control-"]{visibility:hidden}' });
  return page;
}

async function show(page: Page, state: object): Promise<void> {
  await page.evaluate((partial) => window.setQuilloraState(partial), state);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/** Marker centres of a layout in device pixels, from its percentages of the window. */
const expectedCentres = (layout: string, ratio: number) =>
  patterns[layout].map(({ top, left }) => [(parseFloat(String(left)) / 100) * W * ratio, (parseFloat(String(top)) / 100) * H * ratio]);

/** Every id of the layout found once, each within 1 px of its marker's centre. */
function expectTagsAt(picture: Picture, layout: string, ratio: number): TagDetection[] {
  const found = detectTags(picture).sort((a, b) => a.id - b.id);
  expect(found.map((tag) => tag.id)).toEqual(patterns[layout].map((_, id) => id));
  const centres = expectedCentres(layout, ratio);
  const off = found.filter((tag) => Math.hypot(tag.center[0] - centres[tag.id][0], tag.center[1] - centres[tag.id][1]) > 1);
  expect(off).toEqual([]);
  return found;
}

/** Pixels of the square around a centre that are neither black nor white. */
function blurred(picture: Picture, [cx, cy]: number[], half: number): number {
  let count = 0;
  for (let y = Math.floor(cy - half); y < cy + half; y += 1) {
    for (let x = Math.floor(cx - half); x < cx + half; x += 1) {
      const [r, g, b] = picture.at(x, y);
      if (!((r === 0 && g === 0 && b === 0) || (r === 255 && g === 255 && b === 255))) count += 1;
    }
  }
  return count;
}

describe('AprilTag markers', () => {
  let page: Page;
  beforeAll(async () => {
    page = await openScreen(1);
  });
  afterAll(async () => {
    await page?.context().close();
  });

  const layouts = Object.keys(patterns).filter((layout) => patterns[layout].length > 0);
  it.each(layouts.flatMap((layout) => [50, 100].map((size) => [layout, size] as const)))(
    '%s at size %d: every id found once, at its marker centre',
    async (layout, size) => {
      await show(page, { iconName: 'tag', iconSize: size, markersPattern: layout, iconColor: '#000000' });
      expectTagsAt(await screenshot(page), layout, 1);
    },
  );
});

describe('AprilTag cells', () => {
  let page: Page | undefined;
  afterAll(async () => {
    await page?.context().close();
  });

  it.each([1.25, 2])('are whole device pixels at device-pixel ratio %s, live and in the still', async (ratio) => {
    await page?.context().close();
    page = await openScreen(ratio);
    await show(page, { iconName: 'tag', iconSize: 50, markersPattern: 'pattern2', iconColor: '#000000' });
    const live = await screenshot(page);
    const found = expectTagsAt(live, 'pattern2', ratio);
    // The tag fits the 50 px box in whole cells: 6 device pixels at 1.25, 10 at 2.
    const tagSide = Math.floor((50 * ratio) / 10) * 10;
    for (const centre of expectedCentres('pattern2', ratio)) expect(blurred(live, centre, tagSide / 2)).toBe(0);

    await openSheet(page);
    await page.keyboard.press('Space');
    await waitClosed(page);
    await page.waitForFunction(() => document.querySelector('[data-testid="still"]')?.tagName === 'CANVAS');
    const still = expectTagsAt(await screenshot(page), 'pattern2', ratio);
    still.forEach((tag, i) => {
      expect(Math.abs(tag.center[0] - found[i].center[0])).toBeLessThan(0.25);
      expect(Math.abs(tag.center[1] - found[i].center[1])).toBeLessThan(0.25);
    });
    // Two detections on up to 3840 × 2160 device pixels: long on a machine busy elsewhere.
  }, 180_000);
});

describe('the tag button of the options panel', () => {
  let page: Page | undefined;
  afterAll(async () => {
    await page?.context().close();
  });

  it('draws tags, shows their cell size and warns below 4 device pixels per cell', async () => {
    page = await openScreen(1);
    await openSheet(page);
    await expect(page.getByTestId('tag-cell-note').count()).resolves.toBe(0);
    await page.getByTestId('type-tag').click();
    await expect.poll(() => page!.locator('[data-glyph="tag"]').count()).toBe(4);
    const note = page.getByTestId('tag-cell-note');
    await expect(note.innerText()).resolves.toBe('Tag cells: 5 px');
    await show(page, { iconSize: 39 });
    await expect(note.innerText()).resolves.toMatch(/^Tag cells: 3 px\nCells under 4 px may not be detected/);
    await show(page, { iconSize: 40 });
    await expect(note.innerText()).resolves.toBe('Tag cells: 4 px');
  });
});
