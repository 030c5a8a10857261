import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { useBrowserSuite } from './harness/suite';
import { openScreen, openSheet, waitClosed } from './settingsPage';

let page: Page;
const suite = useBrowserSuite(() => page);
const top = () => page.evaluate(() => document.querySelector<HTMLElement>('[data-testid="scroll-surface"]')?.scrollTop ?? null);
it('wheel', async () => {
  page = await openScreen(suite.browser, suite.server.origin, 1920, 1080);
  await openSheet(page);
  await page.getByTestId('switch-vertical').click();
  await page.keyboard.press('Space');
  await waitClosed(page);
  await expect.poll(top).toBe(4 * 1080);
  await page.mouse.move(960, 540);
  const log: string[] = [];
  for (let i = 0; i < 24; i++) {
    const before = await top();
    const t0 = Date.now();
    await page.mouse.wheel(0, i < 12 ? 270 : -270);
    await page.evaluate(() => new Promise<void>((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));
    let after = before;
    const seen: number[] = [];
    while (Date.now() - t0 < 800) {
      after = await top();
      if (seen[seen.length - 1] !== after) seen.push(after!);
      await page.waitForTimeout(10);
    }
    log.push(`${before} -> ${seen.join(',')}`);
  }
  console.log(log.join('\n'));
}, 120_000);
