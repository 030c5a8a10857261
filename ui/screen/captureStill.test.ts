import { describe, expect, it, vi } from 'vitest';
import { createStore, quilloraInitialState, type QuilloraState } from '../state';
import { captureMeasure, captureMeasuresKept, measureCapture, releaseDroppedStill, runCapture } from './captureStill';

/** Runs one capture against a fresh store; `during` runs while the still is being rendered. */
async function capture(options: {
  state?: Partial<QuilloraState>;
  render?: () => Promise<string> | null;
  during?: (store: ReturnType<typeof createStore>) => void;
}) {
  const store = createStore({ ...quilloraInitialState, ...options.state });
  const write = vi.fn();
  const log = vi.fn();
  const release = vi.fn();
  const render = vi.fn(() => {
    const result = options.render ? options.render() : Promise.resolve('the still');
    options.during?.(store);
    return result;
  });
  await runCapture({ store, write, release, render, log });
  return { write, log, render, release };
}

describe('runCapture', () => {
  it('writes the rendered still', async () => {
    const { write, log } = await capture({});
    expect(write).toHaveBeenCalledExactlyOnceWith('the still');
    expect(log).not.toHaveBeenCalled();
  });

  it.each([
    ['vertical scrolling is on', { infiniteScroll: true }],
    ['horizontal scrolling is on', { infiniteScrollHorizontal: true }],
  ])('takes nothing while %s', async (_name, state) => {
    const { write, render } = await capture({ state });
    expect(render).not.toHaveBeenCalled();
    expect(write).not.toHaveBeenCalled();
  });

  it('takes nothing when the live layers are gone', async () => {
    const { write, log } = await capture({ render: () => null });
    expect(write).not.toHaveBeenCalled();
    expect(log).not.toHaveBeenCalled();
  });

  it('drops a still overtaken by a settings change, and frees it', async () => {
    const { write, log, release } = await capture({
      during: (store) => store.set({ iconColor: '#ff0000', cachedStill: null }),
    });
    expect(write).not.toHaveBeenCalled();
    expect(release).toHaveBeenCalledExactlyOnceWith('the still');
    expect(log).not.toHaveBeenCalled();
  });

  it.each([
    ['the render rejects', () => Promise.reject(new Error('paint broke'))],
    [
      'the render throws',
      () => {
        throw new TypeError('no canvas');
      },
    ],
  ])('logs one line and writes nothing when %s', async (_name, render) => {
    const { write, log } = await capture({ render });
    expect(write).not.toHaveBeenCalled();
    expect(log).toHaveBeenCalledOnce();
    expect(log.mock.calls[0][0]).toMatch(/^Failed to capture screen: (Error: paint broke|TypeError: no canvas)$/);
  });
});

describe('releaseDroppedStill', () => {
  it('frees the pixels of the still the store drops, and only those', async () => {
    const store = createStore(quilloraInitialState);
    store.subscribe(releaseDroppedStill);
    const still = { width: 1920, height: 1080 } as HTMLCanvasElement;
    store.set({ cachedStill: still });
    await Promise.resolve();
    expect([still.width, still.height]).toEqual([1920, 1080]);
    store.set({ iconColor: '#ff0000', cachedStill: null });
    await Promise.resolve();
    expect([still.width, still.height]).toEqual([0, 0]);
  });
});

describe('measureCapture', () => {
  it('keeps a bounded number of capture measures however many stills are taken, the newest among them', () => {
    const others = 'another-measure';
    performance.measure(others);
    const total = captureMeasuresKept * 3 + 7;
    for (let start = 0; start < total; start += 1) measureCapture(start);
    const starts = performance.getEntriesByName(captureMeasure, 'measure').map((entry) => entry.startTime);
    expect(starts.length).toBeLessThanOrEqual(captureMeasuresKept);
    expect(starts).toContain(total - 1);
    expect(Math.min(...starts)).toBeGreaterThan(total - 1 - captureMeasuresKept);
    // Measures the capture does not own are left alone.
    expect(performance.getEntriesByName(others, 'measure')).toHaveLength(1);
  });
});
