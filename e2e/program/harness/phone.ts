import { execFileSync } from 'node:child_process';
import { networkInterfaces } from 'node:os';
import type { Browser, Page } from 'playwright-core';
import { decodePng, hex, screenshot, type Picture } from '../../harness/browser';

// A phone's browser (Debian's Chromium, an iPhone 14 upright: 390 × 844 CSS pixels at 3 device
// pixels each, touch) on the plate page a real hub serves, and what its user sees there.

const iPhone =
  'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1';

/** Long enough for a busy machine; a condition that holds earlier ends the wait. */
export const patient = { timeout: 20_000 };

export interface PhoneScreen {
  width: number;
  height: number;
  ratio: number;
}
export const iPhone14: PhoneScreen = { width: 390, height: 844, ratio: 3 };
/** An iPad Pro 12.9-inch upright: 2048 × 2732 device pixels. */
export const iPadPro: PhoneScreen = { width: 1024, height: 1366, ratio: 2 };

/** A phone (or tablet) of its own, with its own storage, opening `url`. */
export async function openPhone(browser: Browser, url: string, screen: PhoneScreen = iPhone14): Promise<Page> {
  const context = await browser.newContext({
    viewport: { width: screen.width, height: screen.height },
    deviceScaleFactor: screen.ratio,
    isMobile: true,
    hasTouch: true,
    userAgent: iPhone,
  });
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

/** Answers the join's questions: a name (blank: the hub picks) and the phone's model from the table. */
export async function answerJoin(page: Page, name = '', model = 'iPhone 14'): Promise<void> {
  await page.getByTestId('join-name-field').fill(name);
  await page.getByTestId('join-name-next').click();
  await page.getByTestId(`join-model-${model}`).click();
}

/** The page's link to its hub: joining, online, away, removed, refused or codeRefused. */
export const linkStatus = (page: Page): Promise<string | null> => page.evaluate(() => document.documentElement.dataset.deviceLink ?? null);

/** What keeps the phone's screen awake: wake-lock, video, or null for nothing. */
export const keptAwakeBy = (page: Page): Promise<string | null> => page.evaluate(() => document.documentElement.dataset.keepAwake ?? null);

/** The plate's colour at CSS (30, 300), clear of every marker and the hint. */
export async function backgroundAt(page: Page): Promise<string> {
  return hex((await screenshot(page)).at(90, 900));
}

/** A screenshot once the lock's or unlock's message has gone from the screen. */
export async function restingScreen(page: Page): Promise<Picture> {
  for (const message of ['Screen Locked', 'Screen Unlocked']) await page.getByText(message).first().waitFor({ state: 'hidden', ...patient });
  return screenshot(page);
}

/** The window's own pixels, as ImageMagick's `import` reads them from the X server, as a PNG. */
export function windowPng(id: string, env: NodeJS.ProcessEnv = process.env): Buffer {
  return execFileSync('/usr/bin/import', ['-silent', '-window', id, 'png:-'], { env, maxBuffer: 64 * 1024 * 1024 });
}

export const windowPicture = (id: string, env?: NodeJS.ProcessEnv): Picture => decodePng(windowPng(id, env));

/** This computer's IPv4 address on its network (eth0's), as a phone on the set reaches the hub. */
export function networkAddress(): string {
  const found = Object.values(networkInterfaces())
    .flat()
    .find((entry) => entry?.family === 'IPv4' && !entry.internal);
  if (!found) throw new Error('no network address on this computer');
  return found.address;
}

/** Waits for the page's link to reach `status`. */
export async function linkReaches(page: Page, status: string): Promise<void> {
  let last: string | null = null;
  const deadline = Date.now() + patient.timeout;
  for (;;) {
    last = await linkStatus(page);
    if (last === status) return;
    if (Date.now() > deadline) throw new Error(`the phone's link stayed ${last}, not ${status}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}
