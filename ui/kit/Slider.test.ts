import { describe, expect, it } from 'vitest';
import { sliderValueAt } from './Slider';

describe('sliderValueAt', () => {
  // A slider 220 wide at x = 100: the thumb centre travels from 110 to 310.
  it.each([
    [110, 10],
    [210, 55],
    [310, 100],
    [100, 10],
    [400, 100],
    [132.5, 20.125],
  ])('pointer at %d → %d', (x, value) => {
    expect(sliderValueAt(x, 100, 220, 10, 100)).toBeCloseTo(value, 10);
  });

  it('stays at the minimum on a slider no wider than its thumb', () => {
    expect(sliderValueAt(50, 0, 20, 10, 100)).toBe(10);
  });
});
