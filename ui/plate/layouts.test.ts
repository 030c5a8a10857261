import { describe, expect, it } from 'vitest';
import { cssLength, layoutPositions } from './layouts';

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
