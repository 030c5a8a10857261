import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openPage } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { hostAnswerMs, hostOperations, hostState, openWithHost } from './fakeHost';

let page: Page;
const suite = useBrowserSuite(() => page);

const button = () => page.getByTestId('control-fullscreen');
const buttonLabel = () => button().getAttribute('aria-label');
const settle = () => page.waitForTimeout(150);
/** Waits until the fullscreen button names the given action. */
const labelled = (label: string) => expect.poll(buttonLabel, { timeout: hostAnswerMs }).toBe(label);

/** Error lines the page writes to its console from now on. */
function errorLines(p: Page): string[] {
  const lines: string[] = [];
  p.on('console', (m) => {
    if (m.type() === 'error') lines.push(m.text());
  });
  return lines;
}

describe('fullscreen through the host', () => {
  it.each([
    [false, 'Enter fullscreen'],
    [true, 'Leave fullscreen'],
  ])('takes the window state at start (fullscreen: %s)', async (fullscreen, label) => {
    page = await openWithHost(suite.browser, suite.server.origin, { fullscreen });
    await labelled(label);
  });

  it('toggles by the button and leaves by Escape; Escape while windowed does nothing', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    // The label names the state asked for at once; the host has it a moment later.
    const hostFullscreen = () => expect.poll(async () => (await hostState(page)).fullscreen, { timeout: hostAnswerMs });
    await button().click();
    await labelled('Leave fullscreen');
    await hostFullscreen().toBe(true);

    await page.keyboard.press('Escape');
    await labelled('Enter fullscreen');
    await hostFullscreen().toBe(false);

    await page.keyboard.press('Escape');
    await settle();
    expect(await hostOperations(page)).toEqual([
      'isFullscreen',
      'isFullscreen',
      'setFullscreen(true)',
      'isFullscreen',
      'setFullscreen(false)',
    ]);
  });

  it('asks the host before toggling, so a stale record still leaves fullscreen', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    await page.evaluate(() => ((window as unknown as { __fakeHost: { fullscreen: boolean } }).__fakeHost.fullscreen = true));
    await button().click();
    await expect.poll(async () => (await hostState(page)).fullscreen, { timeout: hostAnswerMs }).toBe(false);
    expect(await buttonLabel()).toBe('Enter fullscreen');
  });

  it('writes one error line and changes nothing when the host refuses setFullscreen', async () => {
    page = await openWithHost(suite.browser, suite.server.origin, { refuseSet: 'window operation "setFullscreen" not permitted' });
    const errors = errorLines(page);
    await button().click();
    await expect.poll(() => errors.length, { timeout: hostAnswerMs }).toBe(1);
    await settle();
    expect(errors).toEqual(['Fullscreen error from the host: window operation "setFullscreen" not permitted']);
    expect(await buttonLabel()).toBe('Enter fullscreen');

    // Locking still locks; its failed fullscreen is only logged.
    await page.keyboard.press('Control');
    await expect.poll(() => errors.length, { timeout: hostAnswerMs }).toBe(2);
    expect(await button().count()).toBe(0);
  });
});

describe('fullscreen in a plain browser', () => {
  it('falls back to the document fullscreen of the root element, loading the window client on first use', async () => {
    page = await openPage(suite.browser, `${suite.server.origin}/`);
    const scripts = () =>
      page.evaluate(() => performance.getEntriesByType('resource').filter((e) => /windowClient/.test(e.name)).length);
    expect(await scripts()).toBe(0);

    await button().click();
    await page.waitForFunction(() => document.fullscreenElement === document.documentElement);
    await labelled('Leave fullscreen');
    expect(await scripts()).toBe(1);

    await button().click();
    await page.waitForFunction(() => document.fullscreenElement === null);
    await labelled('Enter fullscreen');
  });

  it('follows the browser leaving fullscreen on its own, so a later Escape stays windowed', async () => {
    page = await openPage(suite.browser, `${suite.server.origin}/`);
    await button().click();
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.evaluate(() => document.exitFullscreen());
    await labelled('Enter fullscreen');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(150);
    expect(await page.evaluate(() => document.fullscreenElement)).toBeNull();
  });
});
