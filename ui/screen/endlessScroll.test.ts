import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyPositions, createScrollThrottle, recenterTarget } from './endlessScroll';

describe('recenterTarget', () => {
  const C = 1000;
  it.each([
    ['just under the lower limit', 1799, 3799],
    ['a big step far under it', 500, 2500],
    ['at the very top', 0, 2000],
    ['at the lower limit', 1800, null],
    ['in the middle', 4000, null],
    ['at the upper limit', 6200, null],
    ['just over the upper limit', 6201, 4201],
    ['at the very bottom', 8000, 6000],
  ])('%s (%d)', (_name, offset, target) => {
    expect(recenterTarget(offset, C)).toBe(target);
  });

  it('lands inside the band, so a jump never causes another', () => {
    for (let offset = 0; offset <= 8 * C; offset += 37) {
      const target = recenterTarget(offset, C);
      if (target !== null) expect(recenterTarget(target, C)).toBeNull();
    }
  });
});

describe('copyPositions', () => {
  const entries = [
    { top: '90%', left: '10%' },
    { top: '10%', left: '90%' },
  ];

  it('stacks nine copies one window apart along the scrolled axis only', () => {
    const vertical = copyPositions(entries, 1000, 'vertical');
    expect(vertical).toHaveLength(18);
    expect(vertical.slice(0, 4)).toEqual([
      { top: 900, left: '10%' },
      { top: 100, left: '90%' },
      { top: 1900, left: '10%' }, // 0.2 window below the copy-0 marker at 10%
      { top: 1100, left: '90%' },
    ]);
    expect(vertical[17]).toEqual({ top: 8100, left: '90%' });

    const horizontal = copyPositions(entries, 1920, 'horizontal');
    expect(horizontal[0]).toEqual({ top: '90%', left: 192 });
    expect(horizontal[17]).toEqual({ top: '10%', left: 8 * 1920 + 1728 });
  });

  it('gives an empty surface for an empty layout', () => {
    expect(copyPositions([], 1000, 'vertical')).toEqual([]);
  });
});

describe('createScrollThrottle', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
  });
  afterEach(() => vi.useRealTimers());

  /** Feeds events at the given times (ms from start) and returns [time, offset] deliveries. */
  function run(events: Array<[number, number]>, until: number, rests: Array<[number, number]> = []): Array<[number, number]> {
    const delivered: Array<[number, number]> = [];
    const throttle = createScrollThrottle(
      (offset) => delivered.push([Date.now(), offset]),
      () => Date.now(),
      (offset) => rests.push([Date.now(), offset]),
    );
    for (const [t, offset] of events) {
      vi.advanceTimersByTime(t - Date.now());
      throttle.onScroll(offset);
    }
    vi.advanceTimersByTime(until - Date.now());
    return delivered;
  }

  it('delivers the first at once, then at most every 16 ms, then the resting offset after 100 ms', () => {
    const events: Array<[number, number]> = [];
    for (let t = 0; t <= 40; t += 5) events.push([t, t * 10]);
    expect(run(events, 300)).toEqual([
      [0, 0],
      [20, 200], // 5, 10, 15 dropped: under 16 ms since 0
      [40, 400], // 25 .. 35 dropped
      [140, 400], // final, 100 ms after the last event
    ]);
  });

  it('treats events after the final delivery as a new movement, and reports each rest', () => {
    const rests: Array<[number, number]> = [];
    expect(run([[0, 1], [200, 2], [205, 3]], 400, rests)).toEqual([
      [0, 1],
      [100, 1],
      [200, 2],
      [305, 3],
    ]);
    expect(rests).toEqual([
      [100, 1],
      [305, 3],
    ]);
  });

  it('delivers nothing more once disposed', () => {
    const deliver = vi.fn();
    const throttle = createScrollThrottle(deliver, () => Date.now());
    throttle.onScroll(5);
    throttle.dispose();
    vi.advanceTimersByTime(500);
    expect(deliver).toHaveBeenCalledTimes(1);
  });
});
