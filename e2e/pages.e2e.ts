import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { decodePng, openPage } from './harness/browser';
import { distDir } from './harness/server';
import { useBrowserSuite } from './harness/suite';

const suite = useBrowserSuite();

describe('router pages', () => {
  it.each([
    ['/+not-found', true],
    ['/+not-found', false],
    ['/settings', true],
  ])('%s shows the unmatched-route page (script %s)', async (path, javaScriptEnabled) => {
    const page = await openPage(suite.browser, suite.server.origin + path, { javaScriptEnabled });
    await page.getByText('Unmatched Route').waitFor();
    await expect(page.getByText('Page could not be found.').isVisible()).resolves.toBe(true);
    await expect(page.getByRole('link', { name: 'Go back' }).isVisible()).resolves.toBe(true);
    await page.getByRole('link', { name: 'Sitemap' }).click();
    await page.waitForURL(/\/_sitemap$/);
    await page.getByRole('link').first().click();
    await page.waitForURL(suite.server.origin + '/');
    await page.getByText('Spacebar to open options').waitFor();
    await page.context().close();
  });

  it.each(['/settings/colour', '/settings/colour/', '/a/b/c/d'])('sends %s, deeper than any page, to the plate', async (path) => {
    // It moves on by itself: opened without waiting for its fonts, which it leaves behind.
    const page = await (await suite.browser.newContext()).newPage();
    await page.goto(suite.server.origin + path);
    await page.waitForURL(suite.server.origin + '/');
    await page.getByText('Spacebar to open options').waitFor();
    await page.locator('[data-marker="0"]').waitFor();
    await page.context().close();
  });

  it.each(['/', '/+not-found', '/_sitemap'])('%s, before any script, fills a phone without scrolling or zooming and names the icon', async (path) => {
    const page = await openPage(suite.browser, suite.server.origin + path, {
      width: 320,
      height: 240,
      isMobile: true,
      hasTouch: true,
      javaScriptEnabled: false,
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.synthesizePinchGesture', { x: 160, y: 120, scaleFactor: 2 });
    await cdp.send('Input.synthesizeScrollGesture', { x: 160, y: 120, yDistance: -400, xDistance: -400 });
    const shown = await page.evaluate(() => {
      const root = document.getElementById('root')!.getBoundingClientRect();
      return {
        mode: document.compatMode,
        scale: visualViewport!.scale,
        scrolled: [scrollX, scrollY],
        root: [root.width, root.height],
        icon: document.querySelector<HTMLLinkElement>('link[rel~="icon"]')?.href,
      };
    });
    expect(shown).toMatchObject({ mode: 'CSS1Compat', scale: 1, scrolled: [0, 0], root: [320, 240] });
    expect((await fetch(shown.icon!)).headers.get('content-type')).toBe('image/vnd.microsoft.icon');
    await page.context().close();
  });
});

describe('pictures', () => {
  it('serves the favicon with three 32-bit images of 16, 32 and 48', async () => {
    const response = await fetch(suite.server.origin + '/favicon.ico');
    expect(response.headers.get('content-type')).toBe('image/vnd.microsoft.icon');
    const ico = Buffer.from(await response.arrayBuffer());
    expect([ico.readUInt16LE(2), ico.readUInt16LE(4)]).toEqual([1, 3]);
    const images = [0, 1, 2].map((i) => ({ side: ico[6 + 16 * i], bits: ico.readUInt16LE(6 + 16 * i + 6) }));
    expect(images).toEqual([16, 32, 48].map((side) => ({ side, bits: 32 })));
  });

  it('has a 500 × 500 colour wheel: red at the top, cyan at the bottom, white centre, clear corners', async () => {
    const file = readdirSync(join(distDir, 'assets/assets/images')).find((name) => name.startsWith('colorwheel.'));
    expect(file).toBeDefined();
    const response = await fetch(`${suite.server.origin}/assets/assets/images/${file}`);
    expect(response.headers.get('content-type')).toBe('image/png');
    const wheel = decodePng(Buffer.from(await response.arrayBuffer()));
    expect([wheel.width, wheel.height]).toEqual([500, 500]);
    const close = (x: number, y: number, want: number[]) =>
      expect(wheel.at(x, y).every((c, i) => Math.abs(c - want[i]) <= 12), `(${x}, ${y}) is ${wheel.at(x, y)}`).toBe(true);
    close(250, 3, [255, 0, 0, 255]);
    close(496, 250, [128, 255, 0, 255]);
    close(250, 496, [0, 255, 255, 255]);
    close(250, 250, [255, 255, 255, 255]);
    expect(wheel.at(0, 0)[3]).toBe(0);
    // About half saturated at 40 % of the radius, brightness full.
    const [r, g, b] = wheel.at(150, 250);
    expect(Math.min(r, g, b)).toBeGreaterThan(110);
    expect(Math.min(r, g, b)).toBeLessThan(145);
    expect(Math.max(r, g, b)).toBe(255);
  });
});
