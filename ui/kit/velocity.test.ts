import { describe, expect, it } from 'vitest';
import { estimateVelocity, type PointerSample } from './velocity';
import { FlingRecognizer, type FlingPointer } from './fling';

/** Samples every `stepMs` along a straight line with the given velocity (px/s). */
function line(count: number, stepMs: number, vx: number, vy: number, t0 = 0): PointerSample[] {
  return Array.from({ length: count }, (_, i) => {
    const t = t0 + i * stepMs;
    return { x: 400 + (vx * t) / 1000, y: 600 + (vy * t) / 1000, t };
  });
}

describe('estimateVelocity', () => {
  it('measures a clean upward line at 1000 px/s', () => {
    const v = estimateVelocity(line(10, 8, 0, -1000));
    expect(v.x).toBeCloseTo(0, 6);
    expect(v.y).toBeCloseTo(-1000, 6);
  });

  it('takes the slope at the newest sample of an accelerating movement', () => {
    // y = 2·t² (t in ms) has slope 4·t px/ms; at t = 50 ms that is 200 px/ms.
    const samples = Array.from({ length: 6 }, (_, i) => ({ x: 0, y: 2 * (i * 10) ** 2, t: i * 10 }));
    expect(estimateVelocity(samples).y).toBeCloseTo(200_000, 3);
  });

  it.each<[string, PointerSample[]]>([
    ['no samples', []],
    ['two samples', line(2, 10, 0, -5000)],
    ['a gap over 40 ms leaves two recent samples', [...line(5, 10, 0, -5000), ...line(2, 10, 0, -5000, 100)]],
    ['only two samples within 300 ms of the newest', [{ x: 0, y: 900, t: 0 }, { x: 0, y: 500, t: 290 }, { x: 0, y: 0, t: 320 }]],
    ['all samples at one time', [{ x: 0, y: 0, t: 5 }, { x: 0, y: 10, t: 5 }, { x: 0, y: 20, t: 5 }]],
    ['only two distinct times', [{ x: 0, y: 0, t: 0 }, { x: 0, y: 10, t: 10 }, { x: 0, y: 20, t: 10 }]],
  ])('is zero with %s', (_, samples) => {
    expect(estimateVelocity(samples)).toEqual({ x: 0, y: 0 });
  });

  it('ignores samples older than the gap and the 20-sample window', () => {
    // A slow start followed by 20 fast samples: only the fast part counts.
    const slow = line(10, 10, 0, -100);
    const fast = line(20, 5, 0, -2000, 95).map((s) => ({ ...s, y: s.y - 1000 }));
    expect(estimateVelocity([...slow, ...fast]).y).toBeCloseTo(-2000, 3);
  });
});

describe('FlingRecognizer', () => {
  const mouse = (x: number, y: number, t: number, extra: Partial<FlingPointer> = {}): FlingPointer => ({
    id: 1, kind: 'mouse', button: 0, x, y, t, ...extra,
  });

  /** A fast straight drag (1500 px/s) at an angle in degrees from straight up, clockwise. */
  const tilted = (degrees: number) => {
    const a = (degrees * Math.PI) / 180;
    return line(10, 8, 1500 * Math.sin(a), -1500 * Math.cos(a));
  };

  /** Drives one pointer along a line and reports whether any event recognised the fling. */
  function drag(r: FlingRecognizer, samples: PointerSample[], extra: Partial<FlingPointer> = {}): boolean {
    const [first, ...rest] = samples;
    r.pointerDown(mouse(first!.x, first!.y, first!.t, extra));
    let hit = false;
    for (const s of rest.slice(0, -1)) hit = r.pointerMove(mouse(s.x, s.y, s.t, extra)) || hit;
    const last = rest[rest.length - 1]!;
    return r.pointerUp(mouse(last.x, last.y, last.t, extra)) || hit;
  }

  it.each<[string, PointerSample[], Partial<FlingPointer>, boolean]>([
    ['a fast upward drag', line(10, 8, 0, -1500), {}, true],
    ['a slightly tilted fast drag (10°)', tilted(10), {}, true],
    // The 15° limit, pinned from both sides and both ways round.
    ['a fast drag 14° right of up', tilted(14), {}, true],
    ['a fast drag 14° left of up', tilted(-14), {}, true],
    ['a fast drag 16° right of up', tilted(16), {}, false],
    ['a fast drag 16° left of up', tilted(-16), {}, false],
    ['a slow upward drag', line(10, 8, 0, -650), {}, false],
    ['a diagonal drag', line(10, 8, 1500, -1500), {}, false],
    ['a fast downward drag', line(10, 8, 0, 1500), {}, false],
    ['the right mouse button', line(10, 8, 0, -1500), { button: 2 }, false],
    ['a touch', line(10, 8, 0, -1500), { kind: 'touch', button: -1 }, true],
  ])('%s → %s', (_, samples, extra, expected) => {
    expect(drag(new FlingRecognizer(), samples, extra)).toBe(expected);
  });

  it('fires once per gesture and again after a new press', () => {
    const r = new FlingRecognizer();
    const samples = line(10, 8, 0, -1500);
    r.pointerDown(mouse(samples[0]!.x, samples[0]!.y, 0));
    const hits = samples.slice(1).map((s) => r.pointerMove(mouse(s.x, s.y, s.t)));
    expect(hits.filter(Boolean)).toHaveLength(1);
    r.pointerUp(mouse(0, 0, 100));
    expect(drag(r, line(10, 8, 0, -1500, 200))).toBe(true);
  });

  it('never recognises a gesture that had two pointers down, even after one lifts', () => {
    const r = new FlingRecognizer();
    r.pointerDown({ id: 1, kind: 'touch', button: -1, x: 100, y: 600, t: 0 });
    r.pointerDown({ id: 2, kind: 'touch', button: -1, x: 200, y: 600, t: 2 });
    r.pointerUp({ id: 2, kind: 'touch', button: -1, x: 200, y: 600, t: 4 });
    const hits = line(10, 8, 0, -2000, 8).map((s) => r.pointerMove({ id: 1, kind: 'touch', button: -1, ...s }));
    expect(hits.some(Boolean)).toBe(false);
  });

  it('recognises nothing after the gesture expired', () => {
    const r = new FlingRecognizer();
    r.pointerDown(mouse(0, 600, 0));
    r.expire();
    const hits = line(10, 8, 0, -2000, 900).map((s) => r.pointerMove(mouse(s.x, s.y, s.t)));
    expect(hits.some(Boolean)).toBe(false);
  });
});
