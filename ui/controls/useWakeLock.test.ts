import { describe, expect, it, vi } from 'vitest';
import { createWakeLock, type HeldWakeLock } from './useWakeLock';

/** A browser's wake lock: counts requests, and lets a test drop the lock as hiding the page does. */
function fakeBrowser(refuse = false) {
  const locks: { released: boolean; drop(): void }[] = [];
  const request = vi.fn(async (): Promise<HeldWakeLock> => {
    if (refuse) throw new Error('NotAllowedError');
    const listeners: (() => void)[] = [];
    const lock = {
      released: false,
      drop() {
        lock.released = true;
        listeners.forEach((listener) => listener());
      },
      release: async () => lock.drop(),
      addEventListener: (_: 'release', listener: () => void) => void listeners.push(listener),
    };
    locks.push(lock);
    return lock;
  });
  return { request, locks };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe('the screen wake lock', () => {
  it('is held while wanted, released when not, and taken again after the page comes back', async () => {
    const browser = fakeBrowser();
    const lock = createWakeLock({ request: browser.request, logError: () => {} });
    lock.visible();
    await settle();
    expect(browser.request).not.toHaveBeenCalled();

    lock.set(true);
    lock.set(true);
    await settle();
    expect(browser.request).toHaveBeenCalledTimes(1);

    // Hidden: the browser lets go; visible again: a new lock.
    browser.locks[0]!.drop();
    lock.visible();
    await settle();
    expect(browser.request).toHaveBeenCalledTimes(2);
    expect(browser.locks[1]!.released).toBe(false);

    lock.set(false);
    await settle();
    expect(browser.locks[1]!.released).toBe(true);
    lock.visible();
    await settle();
    expect(browser.request).toHaveBeenCalledTimes(2);
  });

  it('lets go of a lock that arrives after it stopped being wanted', async () => {
    const browser = fakeBrowser();
    const lock = createWakeLock({ request: browser.request, logError: () => {} });
    lock.set(true);
    lock.set(false);
    await settle();
    expect(browser.locks[0]!.released).toBe(true);
  });

  it('logs one line when the browser refuses, and tries again when the page comes back', async () => {
    const browser = fakeBrowser(true);
    const lines: string[] = [];
    const lock = createWakeLock({ request: browser.request, logError: (line) => lines.push(line) });
    lock.set(true);
    await settle();
    expect(lines).toEqual(['Screen wake lock refused: NotAllowedError']);
    lock.visible();
    await settle();
    expect(browser.request).toHaveBeenCalledTimes(2);
  });
});
