import { describe, expect, it, vi } from 'vitest';
import { createStore, quilloraInitialState } from '../state';
import { followView, type ViewScope } from './viewSize';

/** A window whose size and ratio the test sets, with its resize and ratio-query listeners. */
function fakeWindow() {
  const resized = new Set<() => void>();
  const queries: { query: string; listeners: Set<() => void> }[] = [];
  const scope: ViewScope = {
    innerWidth: 1920,
    innerHeight: 1080,
    devicePixelRatio: 1,
    addEventListener: (_type, listener) => resized.add(listener),
    removeEventListener: (_type, listener) => resized.delete(listener),
    matchMedia(query) {
      const listeners = new Set<() => void>();
      queries.push({ query, listeners });
      return {
        addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
        removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
      } as unknown as MediaQueryList;
    },
  };
  const resize = (width: number, height: number) => {
    Object.assign(scope, { innerWidth: width, innerHeight: height });
    for (const listener of [...resized]) listener();
  };
  // As the browser does, only the query of the ratio held no longer matches.
  const rescale = (ratio: number) => {
    const held = queries.filter((q) => q.query === `(resolution: ${scope.devicePixelRatio}dppx)`);
    scope.devicePixelRatio = ratio;
    for (const { listeners } of held) for (const listener of [...listeners]) listener();
  };
  const listening = () => resized.size + queries.reduce((sum, q) => sum + q.listeners.size, 0);
  return { scope, resize, rescale, listening };
}

describe('followView', () => {
  it('writes the view at once and after each resize or change of ratio, dropping the still', () => {
    const store = createStore(quilloraInitialState);
    const window = fakeWindow();
    const changed = vi.fn();
    const stop = followView(store, window.scope, changed);
    expect(store.snapshot().view).toEqual({ width: 1920, height: 1080, ratio: 1 });
    expect(changed).toHaveBeenLastCalledWith(false);

    const still = {} as HTMLCanvasElement;
    store.set({ cachedStill: still });
    window.resize(1920, 1080);
    expect(store.snapshot().cachedStill).toBe(still);
    expect(changed).toHaveBeenCalledTimes(1);

    window.resize(1920, 1200);
    expect(store.snapshot()).toMatchObject({ view: { width: 1920, height: 1200, ratio: 1 }, cachedStill: null });
    expect(changed).toHaveBeenLastCalledWith(true);

    store.set({ cachedStill: still });
    window.rescale(2);
    expect(store.snapshot()).toMatchObject({ view: { width: 1920, height: 1200, ratio: 2 }, cachedStill: null });
    expect(changed).toHaveBeenLastCalledWith(true);
    // And the next change of ratio is seen too.
    window.rescale(1.25);
    expect(store.snapshot().view.ratio).toBe(1.25);
    expect(changed).toHaveBeenCalledTimes(4);

    stop();
    expect(window.listening()).toBe(0);
  });
});
