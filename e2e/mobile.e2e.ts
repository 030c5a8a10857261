import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useBrowserSuite } from './harness/suite';
import { touch } from './harness/touch';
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
    await touch(page, cdp, [[0, 1, 2, 3, 4, 5].map((i) => [x, height * (0.5 - i * 0.06)] as [number, number])]);
    await waitOpen(page);
    await page.getByTestId('modal-options').waitFor();
    const sheet = (await page.getByTestId('sheet').boundingBox())!;
    expect(sheet.x).toBeGreaterThanOrEqual(0);
    expect(sheet.x + sheet.width).toBeLessThanOrEqual(width);
    await page.keyboard.press('Space');
    await page.getByTestId('sheet').waitFor({ state: 'detached' });

    await touch(page, cdp, [0, 1, 2].map((i) => [[100 + 60 * i, height / 3]]));
    await page.getByText('Screen Locked').first().waitFor();
    await touch(page, cdp, [0, 1, 2].map((i) => [[100 + 60 * i, height / 3]]));
    await page.getByText('Screen Unlocked').first().waitFor();
  });
});

/** Every control of the open sheet: its test id or name, and its box in the viewport. */
function sheetControls(page: Page): Promise<{ name: string; x: number; y: number; width: number; height: number }[]> {
  return page.evaluate(() =>
    [...document.querySelectorAll('[data-testid="sheet"] :is(button, input, [role="slider"])')].map((el) => {
      const { x, y, width, height } = el.getBoundingClientRect();
      return { name: el.getAttribute('data-testid') ?? el.getAttribute('aria-label') ?? el.tagName, x, y, width, height };
    }),
  );
}

describe.each([
  ['the narrowest phone', 320, 568, 2, iPhone],
  ['a phone upright', 390, 844, 3, iPhone],
  ['a phone on its side', 844, 390, 3, iPhone],
  ['a tablet', 820, 1180, 2, iPad],
])('the settings sheet on %s', (_, width, height, scale, userAgent) => {
  it('has every control at least 44 × 44 and inside the sheet, in the options and in the colour picker', async () => {
    page = await openPhone(width, height, scale, userAgent);
    await page.keyboard.press('Space');
    await waitOpen(page);
    const sheet = (await page.getByTestId('sheet').boundingBox())!;
    const check = (controls: Awaited<ReturnType<typeof sheetControls>>) => {
      for (const c of controls) {
        expect(Math.min(c.width, c.height), `${c.name} is ${c.width} × ${c.height}`).toBeGreaterThanOrEqual(44);
        expect(c.x, `${c.name} starts left of the sheet`).toBeGreaterThanOrEqual(sheet.x - 0.5);
        expect(c.x + c.width, `${c.name} ends right of the sheet`).toBeLessThanOrEqual(sheet.x + sheet.width + 0.5);
      }
    };
    const options = await sheetControls(page);
    // Close, 2 switches, 12 swatches, key brightness, 3 calibration charts, 6 marker types, size, 6 tiles,
    // the marker inset's switch, measure, save PNG, reset.
    expect(options.length).toBe(36);
    check(options);

    // The ruler's buttons and fields, under a finger too.
    await page.getByTestId('measure-screen').tap();
    await page.getByTestId('ruler').waitFor();
    check(await sheetControls(page));

    await page.getByTestId('background-custom').tap();
    await page.getByTestId('color-picker').waitFor();
    const picker = await sheetControls(page);
    expect(picker.map((c) => c.name)).toEqual(['close-options', 'color-wheel', 'brightness', 'hex-field', 'select-color']);
    check(picker);
  });
});

describe('the settings sheet on a phone on its side', () => {
  it('scrolls under a finger down to the last control, which then works', async () => {
    page = await openPhone(844, 390, 3, iPhone);
    await page.keyboard.press('Space');
    await waitOpen(page);
    await page.getByTestId('background-#0047bb').tap();
    await expect.poll(() => page!.getByTestId('background-hex').textContent()).toBe('#0047bb');

    const cdp = await page.context().newCDPSession(page);
    const area = (await page.locator('[data-sheet-scroll]').boundingBox())!;
    const sheet = (await page.getByTestId('sheet').boundingBox())!;
    const reset = page.getByTestId('reset-defaults');
    const inView = async () => {
      const box = (await reset.boundingBox())!;
      return box.y >= area.y && box.y + box.height <= area.y + area.height ? box : null;
    };
    // Upward drags in the content's left margin, between controls, as a thumb would scroll.
    const x = sheet.x + 8;
    const from = area.y + area.height - 10;
    for (let drags = 0; !(await inView()); drags += 1) {
      expect(drags, 'the last control never came into view').toBeLessThan(40);
      await touch(page, cdp, [[0, 1, 2, 3, 4, 5].map((i) => [x, from - i * 15] as [number, number])], { scroll: true });
    }
    // The sheet itself stayed open where it was.
    expect((await page.getByTestId('sheet').boundingBox())!.y).toBeCloseTo(sheet.y, 0);
    const box = (await inView())!;
    // A tap where it now shows.
    await touch(page, cdp, [[[box.x + box.width / 2, box.y + box.height / 2]]], { scroll: true });
    await expect.poll(() => page!.getByTestId('background-hex').textContent()).toBe('#009933');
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
