import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { hostState, openWithHost } from './fakeHost';
import { openPage } from './harness/browser';
import { useBrowserSuite } from './harness/suite';
import { openSheet } from './settingsPage';

let page: Page;
const suite = useBrowserSuite();
afterEach(async () => {
  await page?.context().close();
});

/** The `record` flag of the newest description the page gave the host. */
async function lastRecordFlag(): Promise<boolean | undefined> {
  const { calls } = await hostState(page);
  const drawn = calls.filter((c) => c.operation === 'reportDrawn').at(-1);
  return (drawn?.args as { drawn?: { record?: boolean } } | undefined)?.drawn?.record;
}

describe('the shot-log switch', () => {
  it('tells the host to stop logging, and is remembered across a reload', async () => {
    page = await openWithHost(suite.browser, suite.server.origin);
    await expect.poll(lastRecordFlag).toBe(true);
    await openSheet(page);
    const toggle = page.getByTestId('switch-shot-log');
    await toggle.scrollIntoViewIfNeeded();
    await expect.poll(() => toggle.getAttribute('aria-checked')).toBe('true');
    await toggle.click();
    await expect.poll(lastRecordFlag).toBe(false);

    await page.reload();
    await expect.poll(lastRecordFlag).toBe(false);
    await openSheet(page);
    await expect.poll(() => page.getByTestId('switch-shot-log').getAttribute('aria-checked')).toBe('false');
  });

  it('is not offered in a plain browser, which keeps no log', async () => {
    page = await openPage(suite.browser, `${suite.server.origin}/`);
    await openSheet(page);
    await expect.poll(() => page.getByTestId('screen-size').count()).toBe(1);
    expect(await page.getByTestId('switch-shot-log').count()).toBe(0);
  });
});
