import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { openPage } from './harness/browser';
import { useBrowserSuite } from './harness/suite';

// The screen kept awake in a plain browser: the page asks for a screen wake lock while it is
// fullscreen or locked, lets it go when neither holds, and asks again when it is shown after
// the browser dropped the lock on hiding it. The browser's wake lock and the page's
// visibility are played by a stand-in that records what the page does.

const standIn = `(() => {
  const log = [];
  const held = new Set();
  let hidden = false;
  const end = (lock, entry) => {
    if (lock.released) return;
    lock.released = true;
    held.delete(lock);
    log.push(entry);
    for (const listener of lock.listeners) listener();
  };
  const wakeLock = {
    request(type) {
      if (hidden) return Promise.reject(new DOMException('The page is not visible.', 'NotAllowedError'));
      const lock = {
        type, released: false, listeners: [],
        release() { end(lock, 'release'); return Promise.resolve(); },
        addEventListener(name, listener) { if (name === 'release') lock.listeners.push(listener); },
      };
      held.add(lock);
      log.push('request ' + type);
      return Promise.resolve(lock);
    },
  };
  Object.defineProperty(Navigator.prototype, 'wakeLock', { configurable: true, get: () => wakeLock });
  Object.defineProperty(Document.prototype, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => hidden });
  const turn = (to) => {
    hidden = to;
    // A hidden page loses its wake lock: the browser releases it.
    if (hidden) for (const lock of [...held]) end(lock, 'dropped');
    document.dispatchEvent(new Event('visibilitychange'));
  };
  window.__wakeLock = { log, held: () => held.size, hide: () => turn(true), show: () => turn(false) };
})();`;

interface StandIn {
  log: string[];
  held(): number;
  hide(): void;
  show(): void;
}

let page: Page;
const suite = useBrowserSuite(() => page);

const state = () =>
  page.evaluate(() => {
    const w = (window as unknown as { __wakeLock: StandIn }).__wakeLock;
    return { held: w.held(), log: [...w.log] };
  });
const call = (what: 'hide' | 'show') => page.evaluate((w) => (window as unknown as { __wakeLock: StandIn }).__wakeLock[w](), what);
/** Waits for the page to hold the given number of locks, and for the log so far. */
const expectState = (held: number, log: string[]) => expect.poll(state).toEqual({ held, log });

it('keeps the screen awake while fullscreen or locked, and takes it again when the page is shown', async () => {
  page = await openPage(suite.browser, `${suite.server.origin}/`, { initScript: standIn });
  await page.getByTestId('control-fullscreen').waitFor();
  expect(await state()).toEqual({ held: 0, log: [] });

  // Fullscreen by the button.
  await page.getByTestId('control-fullscreen').click();
  await expectState(1, ['request screen']);
  // Locked as well, then unlocked: still fullscreen, so the one lock stays.
  await page.keyboard.press('ControlLeft');
  await page.getByText('Screen Locked').first().waitFor();
  await page.keyboard.press('ControlLeft');
  await page.getByText('Screen Unlocked').first().waitFor();
  await expectState(1, ['request screen']);
  // Neither fullscreen nor locked: let go.
  await page.getByTestId('control-fullscreen').click();
  await expectState(0, ['request screen', 'release']);

  // Locked (which also asks for fullscreen; locked alone is enough here).
  await page.keyboard.press('ControlLeft');
  await expectState(1, ['request screen', 'release', 'request screen']);
  // Hidden, the browser drops the lock and the page does not ask while it cannot have one;
  // shown again, it asks anew.
  await call('hide');
  await expectState(0, ['request screen', 'release', 'request screen', 'dropped']);
  await call('show');
  await expectState(1, ['request screen', 'release', 'request screen', 'dropped', 'request screen']);

  // Out of fullscreen and unlocked: let go, and a page shown again does not ask.
  await page.evaluate(() => (document.fullscreenElement ? document.exitFullscreen() : undefined));
  await page.keyboard.press('ControlLeft');
  await page.getByText('Screen Unlocked').first().waitFor();
  const released = ['request screen', 'release', 'request screen', 'dropped', 'request screen', 'release'];
  await expectState(0, released);
  await call('hide');
  await call('show');
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  expect(await state()).toEqual({ held: 0, log: released });
});
