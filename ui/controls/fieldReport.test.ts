import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bareFieldDelayMs, createFieldReporter, type BareField } from './fieldReport';

describe('reporting the bare scrolling field to the host', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const field: BareField = { axis: 'vertical', spacing: 1061, offset: 4244 };

  it('reports a bare field once every fade over it has ended, and its end at once', async () => {
    const sent: unknown[] = [];
    const reporter = createFieldReporter({ invoke: async (operation, args) => void sent.push([operation, args]), logError: () => {} });
    reporter.set(null);
    expect(sent).toEqual([]); // nothing was reported: nothing to take back
    reporter.set(field);
    vi.advanceTimersByTime(bareFieldDelayMs - 1);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual([['reportField', { field }]]);
    reporter.set(null);
    expect(sent.at(-1)).toEqual(['reportField', { field: null }]);
    // Covered again before the delay ran out: the host never hears of it.
    reporter.set({ ...field, offset: 4300 });
    reporter.set(null);
    vi.advanceTimersByTime(bareFieldDelayMs);
    expect(sent).toHaveLength(2);
    reporter.stop();
  });

  it('writes one error line when the host refuses', async () => {
    const errors: string[] = [];
    const reporter = createFieldReporter({ invoke: () => Promise.reject(new Error('no')), logError: (line) => errors.push(line) });
    reporter.set(field);
    vi.advanceTimersByTime(bareFieldDelayMs);
    await vi.runAllTimersAsync();
    expect(errors).toEqual(['Reporting the scrolling field to the host failed: no']);
  });
});
