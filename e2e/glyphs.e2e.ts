import { describe, expect, it } from 'vitest';
import { hex, openPage, screenshot } from './harness/browser';
import { useServedFixture } from './harness/fixture';
import { useBrowserSuite } from './harness/suite';

// The square tracking glyph must be read the right way round by a tracker: which corner
// holds which symbol, and where the triangle points, pinned by pixels.

const suite = useBrowserSuite();
const server = useServedFixture('e2e/fixtures/screen.tsx');

describe('the square tracking glyph', () => {
  it('has arrowheads at top-left and bottom-right, plus signs at top-right and bottom-left, and its triangle pointing up', async () => {
    // Size 375: one pixel per unit of the glyph's own drawing, for the centre marker of
    // "pattern2", whose box then starts at (960 − 187.5, 540 − 187.5).
    const state = { iconName: 'square', iconSize: 375, markersPattern: 'pattern2' };
    const page = await openPage(suite.browser, `${server.origin}/?state=${encodeURIComponent(JSON.stringify(state))}`);
    const shot = await screenshot(page);
    const at = (x: number, y: number) => hex(shot.at(Math.floor(772.5 + x), Math.floor(352.5 + y)));
    const [white, black] = ['#ffffff', '#000000'];
    expect({
      // On each corner's diagonal, 30 units in: inside an arrowhead, beside a plus sign's bars.
      topLeft: at(30, 30),
      topRight: at(345, 30),
      bottomLeft: at(30, 345),
      bottomRight: at(345, 345),
      // The plus signs' centres.
      topRightCentre: at(337.5, 37.5),
      bottomLeftCentre: at(37.5, 337.5),
      // The triangular ring's apex at the top of the disc, and the disc below its base.
      apex: at(187.5, 50),
      belowBase: at(187.5, 320),
      // The cross in the ring's middle, and the ring's open centre beside it.
      cross: at(187.5, 183.5),
      ringCentre: at(160, 215),
    }).toEqual({
      topLeft: white,
      topRight: black,
      bottomLeft: black,
      bottomRight: white,
      topRightCentre: white,
      bottomLeftCentre: white,
      apex: black,
      belowBase: white,
      cross: black,
      ringCentre: white,
    });
    await page.context().close();
  });
});
