import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { quilloraInitialState } from '../state';
import { createStore } from '../state/store';
import { createHostReporter, plateReportDelayMs } from './hostReport';

describe('reports to the host', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends the lock at once and a burst of plate changes once, with the whole plate', async () => {
    const store = createStore(quilloraInitialState);
    const sent: Array<[string, { locked: boolean; plate: Record<string, unknown> }]> = [];
    const reporter = createHostReporter({
      invoke: async (operation, args) => void sent.push([operation, args as never]),
      store,
      logError: () => {},
    });
    reporter.lock(true);
    expect(sent).toHaveLength(1);
    expect(sent[0][0]).toBe('reportState');
    expect(sent[0][1].locked).toBe(true);
    expect(sent[0][1].plate).not.toHaveProperty('cachedStill');

    for (const size of [20, 30, 40]) {
      store.set({ iconSize: size });
      await Promise.resolve();
    }
    store.set({ cachedStill: {} as HTMLCanvasElement });
    await Promise.resolve();
    vi.advanceTimersByTime(plateReportDelayMs);
    expect(sent).toHaveLength(2);
    expect(sent[1][1]).toMatchObject({ locked: true, plate: { iconSize: 40, backgroundColor: '#009933' }, applied: 0 });

    // The host's messages applied: told at once, or with the lock's own report.
    reporter.applied(3, false);
    reporter.applied(4, true);
    reporter.lock(false);
    expect(sent.slice(2).map(([, args]) => args)).toMatchObject([
      { locked: true, applied: 3 },
      { locked: false, applied: 4 },
    ]);
    reporter.stop();
  });

  it('without a host neither sends nor complains; a refused report is logged', async () => {
    const store = createStore(quilloraInitialState);
    const errors: string[] = [];
    const alone = createHostReporter({ store, logError: (l) => errors.push(l) });
    alone.lock(true);
    store.set({ iconSize: 20 });
    await vi.runAllTimersAsync();
    expect(errors).toEqual([]);
    alone.stop();

    const refused = createHostReporter({ invoke: () => Promise.reject(new Error('refused')), store, logError: (l) => errors.push(l) });
    refused.lock(false);
    store.set({ iconSize: 30 });
    await vi.runAllTimersAsync();
    expect(errors).toEqual(['Reporting the screen to the host failed: refused', 'Reporting the screen to the host failed: refused']);
    refused.stop();
  });
});
