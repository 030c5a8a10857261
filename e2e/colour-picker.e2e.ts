import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { useBrowserSuite } from './harness/suite';
import { colourDistance, dimmed, openScreen, openSheet, pixel, waitClosed } from './settingsPage';

let page: Page;
const suite = useBrowserSuite(() => page);
beforeEach(async () => {
  page = await openScreen(suite.browser, suite.server.origin);
  await openSheet(page);
});

const background = () => pixel(page, 100, 300);
const marker = () => pixel(page, 192, 108);

/** The fill of "Select Color": the picker's working colour. */
const confirmColour = () =>
  page.getByTestId('select-color').evaluate((el) => {
    const [r, g, b] = getComputedStyle(el).backgroundColor.match(/\d+/g)!.map(Number);
    return '#' + [r, g, b].map((c) => c!.toString(16).padStart(2, '0')).join('');
  });

async function wheel(): Promise<{ x: number; y: number; r: number }> {
  const box = (await page.getByTestId('color-wheel').boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, r: box.width / 2 };
}

async function expectNear(read: () => Promise<string>, colour: string, tolerance = 2): Promise<void> {
  await expect.poll(async () => colourDistance(await read(), colour)).toBeLessThanOrEqual(tolerance);
}

describe('the colour picker', () => {
  it('starts at white, and "Select Color" applies it and returns to the options', async () => {
    await page.getByTestId('background-custom').click();
    expect(await confirmColour()).toBe('#ffffff');
    await page.getByTestId('select-color').click();
    await expectNear(background, dimmed('#ffffff'));
    await expect.poll(() => page.getByTestId('color-picker').count()).toBe(0);
    expect(await page.getByTestId('marker-size').count()).toBe(1);
  });

  it('draws the wheel with hue 0 on the left growing clockwise, white at the centre', async () => {
    await page.getByTestId('background-custom').click();
    const w = await wheel();
    const at = (dx: number, dy: number) => pixel(page, Math.round(w.x + dx * (w.r - 4)), Math.round(w.y + dy * (w.r - 4)));
    // Just inside the rim: hue 0 left, 90 up, 180 right, 270 down; halfway out, half saturation.
    for (const [dx, dy, colour] of [
      [-1, 0, '#ff0000'],
      [0, -1, '#80ff00'],
      [1, 0, '#00ffff'],
      [0, 1, '#8000ff'],
      [-0.5, 0, '#ff8080'],
    ] as const) {
      expect(colourDistance(await at(dx, dy), colour), `${dx}, ${dy}`).toBeLessThanOrEqual(12);
    }
    // The thumb covers the centre: look just beside it, where the disc is nearly white.
    expect(colourDistance(await at(0, -0.15), '#ffffff')).toBeLessThanOrEqual(40);
  });

  it('changes the screen only when a drag across the wheel is released', async () => {
    await page.getByTestId('background-custom').click();
    const w = await wheel();
    await page.mouse.move(w.x, w.y);
    await page.mouse.down();
    // Past the rim on the left: hue 0 at full saturation.
    await page.mouse.move(w.x - w.r - 30, w.y, { steps: 10 });
    await page.waitForTimeout(100);
    await expectNear(background, dimmed('#009933'));
    await page.mouse.up();
    await expectNear(background, dimmed('#ff0000'));
    expect(await confirmColour()).toBe('#ff0000');
  });

  it('applies a tap on the wheel centre at full brightness as white, and the brightness bar darkens it', async () => {
    await page.getByTestId('marker-custom').click();
    const w = await wheel();
    await page.mouse.click(w.x, w.y);
    await expectNear(marker, dimmed('#ffffff'));
    const bar = (await page.getByTestId('brightness').boundingBox())!;
    await page.mouse.click(bar.x + 1, bar.y + bar.height / 2);
    await expectNear(marker, dimmed('#000000'));
    expect(colourDistance(await confirmColour(), '#000000')).toBeLessThanOrEqual(3);
  });

  it('remembers the two custom colours separately, until the sheet closes', async () => {
    // A filled disc, so that the marker's pixel read is its colour.
    await page.getByTestId('type-ellipse').click();
    await page.getByTestId('marker-custom').click();
    const w = await wheel();
    await page.mouse.click(w.x - w.r + 1, w.y);
    await page.getByTestId('select-color').click();
    await expectNear(marker, dimmed('#ff0000'));
    const redMarker = await marker();

    await page.getByTestId('marker-custom').click();
    expect(colourDistance(await confirmColour(), '#ff0000')).toBeLessThanOrEqual(3);
    await page.getByTestId('select-color').click();
    await page.getByTestId('background-custom').click();
    expect(await confirmColour()).toBe('#ffffff');

    // Closing with the picker shown, then opening again: the option list, colours reset.
    await page.keyboard.press('Space');
    await waitClosed(page);
    await openSheet(page);
    expect(await page.getByTestId('color-picker').count()).toBe(0);
    await page.getByTestId('marker-custom').click();
    expect(await confirmColour()).toBe('#ffffff');
    // The still left by closing shows the marker exactly as it was drawn.
    await expect.poll(marker).toBe(redMarker);
  });

  it('does not move the sheet while a press drags across the wheel', async () => {
    await page.getByTestId('background-custom').click();
    const w = await wheel();
    const top = () => page.getByTestId('sheet').evaluate((el) => el.getBoundingClientRect().top);
    await page.mouse.move(w.x, w.y - w.r / 2);
    await page.mouse.down();
    await page.mouse.move(w.x, w.y + w.r / 2, { steps: 8 });
    expect(await top()).toBe(540);
    await page.mouse.up();
  });
});
