import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { openPage } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { colourDistance, dimmed, openScreen, openSheet, pixel } from './settingsPage';

let page: Page;
const suite = useBrowserSuite(() => page);

/** Expects a screen pixel, seen through the open sheet's backdrop. */
async function expectScreen(x: number, y: number, colour: string): Promise<void> {
  await expect.poll(async () => colourDistance(await pixel(page, x, y), dimmed(colour))).toBeLessThanOrEqual(2);
}

const insetText = () => page.getByTestId('marker-inset-value').textContent();

describe("the sheet's marker inset", () => {
  beforeEach(async () => {
    page = await openScreen(suite.browser, suite.server.origin);
    await openSheet(page);
  });

  it("moves the outer markers in from the edges and back to the layout's own places", async () => {
    // pattern1's first "add" marker stands at 10 % / 10 % of the 1920 × 1080 window.
    await expectScreen(192, 108, '#000000');
    expect(await insetText()).toBe("Marker inset: the layout's own places");
    expect(await page.getByTestId('marker-inset').count()).toBe(0);

    await page.getByTestId('switch-marker-inset').click();
    // 5 % of the shorter side is 54: the 50-wide box's edge there, its centre at 79.
    await expectScreen(79, 79, '#000000');
    await expectScreen(192, 108, '#009933');
    expect(await insetText()).toBe('Marker inset: 5% of the shorter side');

    await page.getByTestId('marker-inset').focus();
    for (let i = 0; i < 10; i += 1) await page.keyboard.press('ArrowRight');
    // 10 %: 108 + 25.
    await expectScreen(133, 133, '#000000');
    expect(await insetText()).toBe('Marker inset: 10% of the shorter side');
    expect(await page.getByTestId('marker-inset').getAttribute('aria-valuetext')).toBe('10% of the shorter side');

    await page.getByTestId('switch-marker-inset').click();
    await expectScreen(192, 108, '#000000');
    expect(await page.getByTestId('marker-inset').count()).toBe(0);
  });
});

describe('a remembered marker inset', () => {
  it('is drawn from the first frame the start gate shows', async () => {
    const plate = JSON.stringify({ kind: 'quillora-plate', version: 1, plate: { markerInset: '5%' } });
    // Where the first marker's box is when the gate opens, before that frame is painted.
    const initScript =
      `localStorage.setItem('quillora.plate', ${JSON.stringify(plate)});` +
      'new MutationObserver((_, observer) => {' +
      "  const box = document.querySelector('[data-marker=\"0\"]');" +
      "  if (!box || document.documentElement.classList.contains('quillora-start')) return;" +
      '  const { x, y } = box.getBoundingClientRect(); window.firstMarker = [x, y]; observer.disconnect();' +
      "}).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });";
    page = await openPage(suite.browser, `${suite.server.origin}/`, { initScript });
    // 5 % of 1080 is 54: the box's corner there, not at pattern1's 10 % (167, 83).
    expect(await page.evaluate(() => (window as unknown as { firstMarker?: number[] }).firstMarker)).toEqual([54, 54]);
  });
});
