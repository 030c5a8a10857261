import { describe, expect, it } from 'vitest';
import {
  animatedPosition, backdropOpacity, dragIntent, draggedTop, easeOutExpo, positionIndex, sheetFrame, settleTarget,
} from './sheetMotion';

describe('sheet geometry', () => {
  it.each([
    [500, 500, 0],
    [599, 599, 0],
    [1000, 600, 200],
    [1200, 600, 300],
    [1920, 960, 480],
  ])('window %d wide → sheet %d wide at %d', (w, width, left) => {
    expect(sheetFrame(w)).toEqual({ width, left });
  });

  it('eases out over 250 ms and lands exactly', () => {
    expect(easeOutExpo(0)).toBe(0);
    expect(easeOutExpo(0.1)).toBeCloseTo(0.5, 10);
    expect(animatedPosition(1080, 540, 0)).toBe(1080);
    expect(animatedPosition(1080, 540, 25)).toBeCloseTo(810, 6);
    expect(animatedPosition(1080, 540, 250)).toBe(540);
    expect(animatedPosition(1080, 540, 400)).toBe(540);
  });

  it('maps the position to index and backdrop opacity, clamped', () => {
    const h = 1000;
    expect(positionIndex(1000, h)).toBe(-1);
    expect(positionIndex(500, h)).toBe(0);
    expect(positionIndex(750, h)).toBe(-0.5);
    expect(backdropOpacity(positionIndex(750, h))).toBeCloseTo(0.05, 10);
    expect(backdropOpacity(-1.5)).toBe(0);
    expect(backdropOpacity(0.3)).toBe(0.1);
  });
});

describe('sheet dragging', () => {
  it.each<[number, number, ReturnType<typeof dragIntent>]>([
    [0, 1, 'undecided'],
    [5, 0, 'undecided'],
    [0, -1.5, 'drag'],
    [4, 2, 'drag'],
    [6, 1, 'ignore'],
    [-30, 0.5, 'ignore'],
  ])('moved (%d, %d) → %s', (dx, dy, intent) => {
    expect(dragIntent(dx, dy)).toBe(intent);
  });

  it('follows the pointer between open and bottom, with resistance above open only by the handle', () => {
    expect(draggedTop(700, 500, 1000, true)).toBe(700);
    expect(draggedTop(1300, 500, 1000, false)).toBe(1000);
    expect(draggedTop(400, 500, 1000, false)).toBe(500);
    // Above open by the handle: 1, 100 and 500 px of pointer travel.
    expect(draggedTop(499, 500, 1000, true)).toBeCloseTo(496.4645, 4);
    expect(draggedTop(400, 500, 1000, true)).toBeCloseTo(474.8753, 4);
    expect(draggedTop(0, 500, 1000, true)).toBeCloseTo(444.0424, 4);
  });

  it('pulled up by the handle, stays above open, rises steadily and lags the pointer past the first few pixels', () => {
    let previous = 500;
    for (let pointer = 499; pointer >= 0; pointer -= 1) {
      const top = draggedTop(pointer, 500, 1000, true);
      expect(top).toBeLessThan(previous);
      if (500 - pointer >= 10) expect(500 - top).toBeLessThan(500 - pointer);
      previous = top;
    }
  });

  it.each<[string, number, number, number, 'open' | 'closed']>([
    ['a short drag returns', 500, 100, 0, 'open'],
    ['a long drag closes', 500, 300, 0, 'closed'],
    ['a short fast drag closes by projection', 500, 100, 1000, 'closed'],
    ['a long drag flung back up reopens', 500, 300, -1000, 'open'],
    ['the midpoint tie closes', 500, 250, 0, 'closed'],
  ])('%s', (_, start, distance, velocity, expected) => {
    expect(settleTarget(start, distance, velocity, 500, 1000)).toBe(expected);
  });
});
