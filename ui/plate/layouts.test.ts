import { describe, expect, it } from 'vitest';
import { cssLength, insetPixels, layoutPositions, placedLayout, type MarkerArea } from './layouts';
import { layouts } from './values';

/** Each layout as "top,left" pairs of percentages, in drawing order. */
const expected: Record<string, string> = {
  pattern1: '10,10 10,90 90,10 90,90',
  pattern2: '10,10 10,90 90,10 90,90 50,50',
  pattern3: '20,30 20,70 80,30 80,70',
  pattern4: '10,10 10,90 90,10 90,90 50,50 30,30 30,70 70,30 70,70',
  pattern5:
    '10,10 10,30 10,50 10,70 10,90 30,10 30,30 30,50 30,70 30,90 50,10 50,30 50,50 50,70 50,90 ' +
    '70,10 70,30 70,50 70,70 70,90 90,10 90,30 90,50 90,70 90,90',
};

describe('marker layouts', () => {
  it.each(Object.entries(expected))('%s', (id, pairs) => {
    const positions = layoutPositions(id);
    expect(positions.map(({ top, left }) => `${top},${left}`.replaceAll('%', '')).join(' ')).toBe(pairs);
    expect(positions.every(({ top, left }) => /^\d+%$/.test(String(top)) && /^\d+%$/.test(String(left)))).toBe(true);
  });

  it.each(['pattern6', '', 'Pattern1', 'constructor', '__proto__', 'toString'])('"%s" gives no markers', (id) => {
    expect(layoutPositions(id)).toEqual([]);
  });

  it('is read-only', () => {
    expect(() => (layoutPositions('pattern1') as unknown as unknown[]).push({ top: '1%', left: '1%' })).toThrow(TypeError);
  });

  it('writes numbers as pixels and keeps percentages', () => {
    expect([cssLength(12.5), cssLength('10%')]).toEqual(['12.5px', '10%']);
  });
});

/** A 1920 × 1080 monitor at 96 pixels per inch, and a portrait phone of 390 × 844 at 3 device pixels per pixel. */
const monitor: MarkerArea = { width: 1920, height: 1080, ratio: 1, mmPerDevicePx: 25.4 / 96 };
const phone: MarkerArea = { width: 390, height: 844, ratio: 3, mmPerDevicePx: 0.055 };

const tenths = (value: number) => Math.round(value * 10) / 10;

/** The centres as "top,left" pairs of CSS pixels, to a tenth. */
const centres = (id: string, inset: Parameters<typeof placedLayout>[1], size: number, area: MarkerArea) =>
  placedLayout(id, inset, size, area)
    .map(({ top, left }) => `${tenths(Number(top))},${tenths(Number(left))}`)
    .join(' ');

describe('the marker inset', () => {
  it.each(layouts)('leaves %s in its own places without one, and for millimetres on a screen of unknown size', (id) => {
    for (const area of [monitor, phone, { ...monitor, width: 0, height: 0 }]) {
      expect(placedLayout(id, null, 50, area)).toBe(layoutPositions(id));
      expect(placedLayout(id, '12mm', 50, { ...area, mmPerDevicePx: null })).toBe(layoutPositions(id));
    }
  });

  it.each([
    // 5 % of 1080 is 54: the boxes' outer edges 54 from every edge, the centres 25 further in.
    ['pattern1', '5%', 50, monitor, '79,79 79,1841 1001,79 1001,1841'],
    // The inner markers keep their places between the outer ones: 30 % lies a quarter of the way.
    ['pattern4', '5%', 50, monitor, '79,79 79,1841 1001,79 1001,1841 540,960 309.5,519.5 309.5,1400.5 770.5,519.5 770.5,1400.5'],
    // Layouts whose outer markers stand further in come out to the same frame.
    ['pattern3', '5%', 50, monitor, '79,79 79,1841 1001,79 1001,1841'],
    // 10 mm at 96 pixels per inch is 37.8 pixels.
    ['pattern1', '10mm', 50, monitor, '62.8,62.8 62.8,1857.2 1017.2,62.8 1017.2,1857.2'],
    // Boxes on the edges.
    ['pattern2', '0%', 30, monitor, '15,15 15,1905 1065,15 1065,1905 540,960'],
    // 5 % of the phone's 390, and 5 mm at 0.165 mm per pixel (30.3 pixels).
    ['pattern1', '5%', 50, phone, '44.5,44.5 44.5,345.5 799.5,44.5 799.5,345.5'],
    ['pattern1', '5mm', 50, phone, '55.3,55.3 55.3,334.7 788.7,55.3 788.7,334.7'],
  ] as const)('places %s with %s at size %d', (id, inset, size, area, expected) => {
    expect(centres(id, inset, size, area)).toBe(expected);
  });

  it('holds millimetres to a quarter of the shorter side, and meets at the middle in a frame too small', () => {
    expect(insetPixels('100mm', monitor)).toBe(270);
    expect(insetPixels('25%', monitor)).toBe(270);
    expect(insetPixels('100mm', phone)).toBe(97.5);
    expect(centres('pattern1', '100mm', 50, monitor)).toBe('295,295 295,1625 785,295 785,1625');
    // 25 % of 160 is 40: boxes of 100 would cross from top to bottom, so they meet at the middle there.
    expect(centres('pattern2', '25%', 100, { width: 300, height: 160, ratio: 1, mmPerDevicePx: null })).toBe(
      '80,90 80,210 80,90 80,210 80,150',
    );
  });
});
