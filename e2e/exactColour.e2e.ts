import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openPage } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { openSheet, pixel, waitClosed } from './settingsPage';

let page: Page;
const suite = useBrowserSuite(() => page);
let consoleLines: string[] = [];

async function open(initScript?: string): Promise<void> {
  page = await openPage(suite.browser, `${suite.server.origin}/`, { width: 1920, height: 1080, initScript });
  consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  // The key listener is in place once the script has taken the page over.
  await page.waitForSelector('style#quillora-hidden-scrollbars', { state: 'attached' });
}

async function closeSheet(): Promise<void> {
  await page.keyboard.press('Space');
  await waitClosed(page);
}

/** The key, away from every marker, with the sheet closed (live or still: they are equal). */
const key = () => pixel(page, 100, 300);
const marker = () => pixel(page, 192, 108);
const text = (testId: string) => page.getByTestId(testId).textContent();

async function typeHex(value: string): Promise<void> {
  await page.getByTestId('hex-field').fill(value);
}

describe('typed colour values', () => {
  it.each([
    ['background', '#00b140', '#00b140', key],
    ['background', '0047BB', '#0047bb', key],
    ['background', '#04b', '#0044bb', key],
    ['marker', '#FF8000', '#ff8000', marker],
  ] as const)('the %s takes "%s" exactly on Enter', async (row, typed, shown, read) => {
    await open();
    await openSheet(page);
    await page.getByTestId(`${row}-custom`).click();
    await typeHex(typed);
    expect(await text('rgb-values')).toBe(
      `R ${Number.parseInt(shown.slice(1, 3), 16)} G ${Number.parseInt(shown.slice(3, 5), 16)} B ${Number.parseInt(shown.slice(5, 7), 16)}`,
    );
    await page.getByTestId('hex-field').press('Enter');
    expect(await page.getByTestId('hex-field').inputValue()).toBe(shown);
    await page.getByTestId('select-color').click();
    expect(await text(row === 'background' ? 'background-hex' : 'marker-hex')).toBe(shown);
    await closeSheet();
    expect(await read()).toBe(shown);
  });

  it('"Select Color" applies a typed value without Enter; the wheel follows the field and the field the wheel', async () => {
    await open();
    await openSheet(page);
    await page.getByTestId('background-custom').click();
    await typeHex('#ff0000');
    const wheel = (await page.getByTestId('color-wheel').boundingBox())!;
    const thumb = (await page.getByTestId('color-wheel').locator('[data-part="thumb"]').boundingBox())!;
    // Hue 0 at full saturation sits on the rim, left of the centre.
    expect(Math.abs(thumb.x + thumb.width / 2 - wheel.x)).toBeLessThanOrEqual(1);
    await page.mouse.click(wheel.x + wheel.width / 2, wheel.y + wheel.height / 2);
    expect(await page.getByTestId('hex-field').inputValue()).toBe('#ffffff');
    await typeHex('#009933');
    await page.getByTestId('select-color').click();
    await closeSheet();
    expect(await key()).toBe('#009933');
  });

  it.each(['#12345', 'green', '#ggg', ''])('"%s" shows a message and changes nothing', async (bad) => {
    await open();
    await openSheet(page);
    await page.getByTestId('background-custom').click();
    await typeHex(bad);
    await page.getByTestId('hex-field').press('Enter');
    await expect.poll(() => page.getByTestId('hex-problem').count()).toBe(1);
    await page.getByTestId('select-color').click();
    expect(await page.getByTestId('color-picker').count()).toBe(1);
    await typeHex('#0');
    expect(await page.getByTestId('hex-problem').count()).toBe(0);
    await page.getByTestId('hex-field').press('Escape');
    await closeSheet();
    expect(await key()).toBe('#009933');
  });

  it('keeps the program keys out of the field: Space types nothing, Control does not lock, Escape leaves the field first', async () => {
    await open();
    await openSheet(page);
    await page.getByTestId('background-custom').click();
    const field = page.getByTestId('hex-field');
    await field.fill('');
    await field.press('Space');
    await field.pressSequentially('00b1');
    await field.press('Control+a');
    await field.press('Control+c');
    await field.press('ControlRight');
    await field.pressSequentially('40');
    expect(await field.inputValue()).toBe('40');
    await page.waitForTimeout(300);
    expect(await page.getByTestId('sheet').count()).toBe(1);
    expect(await text('lock-announcement')).toBe('');
    await field.press('Escape');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('data-testid') ?? null)).not.toBe('hex-field');
    expect(await page.getByTestId('sheet').count()).toBe(1);
    // Out of the field, Space is the program's again.
    await closeSheet();
  });
});

describe('key brightness', () => {
  it.each([
    [-1, '#009933', '#006f23', '−1 stop'],
    [-3, '#009933', '#00380d', '−3 stops'],
    [-1, '#0047bb', '#003289', '−1 stop'],
  ])('%i stops dims %s to %s, the markers stay black', async (stops, base, dimmed) => {
    await open();
    await openSheet(page);
    await page.getByTestId(`background-${base}`).click();
    const slider = page.getByTestId('key-brightness');
    await slider.focus();
    for (let i = 0; i < -stops * 3; i += 1) await slider.press('ArrowLeft');
    expect(await text('key-brightness-value')).toBe(dimmed === '#00380d' ? '−3 stops' : '−1 stop');
    expect(await slider.getAttribute('aria-valuetext')).toBe(dimmed === '#00380d' ? '−3 stops' : '−1 stop');
    expect(await text('background-hex')).toBe(dimmed);
    await closeSheet();
    expect(await key()).toBe(dimmed);
    expect(await marker()).toBe('#000000');
  });

  it('goes back to the base colour at 0, in thirds shown as "−⅓" and "−⅔"', async () => {
    await open();
    await openSheet(page);
    const slider = page.getByTestId('key-brightness');
    await slider.focus();
    await slider.press('ArrowLeft');
    expect(await text('key-brightness-value')).toBe('−⅓ stops');
    await slider.press('ArrowLeft');
    expect(await text('key-brightness-value')).toBe('−⅔ stops');
    await slider.press('End');
    expect(await text('key-brightness-value')).toBe('0 stops');
    expect(await text('background-hex')).toBe('#009933');
    await closeSheet();
    expect(await key()).toBe('#009933');
  });
});

describe('settings across starts', () => {
  it('remembers the plate across a reload, and "Reset to defaults" brings back every default at once', async () => {
    await open();
    await openSheet(page);
    await page.getByTestId('background-#0047bb').click();
    const slider = page.getByTestId('key-brightness');
    await slider.focus();
    await slider.press('ArrowLeft');
    await page.getByTestId('marker-#ffffff').click();
    await page.getByTestId('type-round').click();
    await page.getByTestId('tile-pattern5').click();
    await closeSheet();
    // Writes wait for a quiet moment.
    await page.waitForTimeout(600);
    await page.reload();
    await page.waitForSelector('style#quillora-hidden-scrollbars', { state: 'attached' });
    expect(await key()).toBe('#003fa9');
    expect(await page.locator('[data-marker]').count()).toBe(25);
    expect(await page.locator('[data-glyph="round"]').count()).toBe(25);
    await openSheet(page);
    expect(await text('background-hex')).toBe('#003fa9');
    expect(await text('marker-hex')).toBe('#ffffff');
    expect(await page.getByTestId('key-brightness').getAttribute('aria-valuetext')).toBe('−⅓ stops');
    await page.getByTestId('reset-defaults').click();
    expect(await text('background-hex')).toBe('#009933');
    expect(await text('marker-hex')).toBe('#000000');
    expect(await page.locator('[data-glyph="add"]').count()).toBe(4);
    await closeSheet();
    expect(await key()).toBe('#009933');
    await page.waitForTimeout(600);
    await page.reload();
    await page.waitForSelector('style#quillora-hidden-scrollbars', { state: 'attached' });
    expect(await key()).toBe('#009933');
    expect(await page.locator('[data-glyph="add"]').count()).toBe(4);
  });

  it.each([
    ['damaged', '{"kind":"quillora-plate","version":1,"pla'],
    ['foreign', '{"colour":"red"}'],
  ])('starts from the defaults with a %s record, saying so once', async (_, stored) => {
    await open(`localStorage.setItem('quillora.plate', ${JSON.stringify(stored)});`);
    // Load again with the console followed from the start.
    consoleLines = [];
    await page.reload();
    await page.waitForSelector('style#quillora-hidden-scrollbars', { state: 'attached' });
    expect(await key()).toBe('#009933');
    expect(await page.locator('[data-glyph="add"]').count()).toBe(4);
    expect(consoleLines.filter((line) => line.includes('remembered settings'))).toHaveLength(1);
  });

  it('keeps the valid fields of a partly bad record, and the start record wins over it', async () => {
    const stored = JSON.stringify({ kind: 'quillora-plate', version: 1, plate: { backgroundColor: '#0047BB', iconName: 'nope', iconSize: 80 } });
    await open(
      `localStorage.setItem('quillora.plate', ${JSON.stringify(stored)});` +
        `window.__QUILLORA_START__ = { plate: { backgroundColor: '#00b140' } };`,
    );
    expect(await key()).toBe('#00b140');
    const box = (await page.locator('[data-marker="0"]').boundingBox())!;
    expect(box.width).toBe(80);
  });
});
