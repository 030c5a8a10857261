import { describe, expect, it } from 'vitest';
import { checkerboardLayout, checkerboardSummary, gridLines, stMapPixel } from './charts';

describe('the checkerboard', () => {
  it.each([
    [1920, 1080, '13 × 6 inner corners, 120 px', 120, 120],
    [1280, 720, '13 × 6 inner corners, 80 px', 80, 80],
    [1366, 768, '13 × 6 inner corners, 85 px', 88, 86],
    [3840, 2160, '13 × 6 inner corners, 240 px', 240, 240],
    [1080, 1920, '6 × 13 inner corners, 120 px', 120, 120],
    [1920, 1200, '11 × 6 inner corners, 133 px', 162, 134],
  ])('in %d × %d: %s, board from (%d, %d)', (width, height, summary, left, top) => {
    const board = checkerboardLayout(width, height)!;
    expect(checkerboardSummary(board)).toBe(summary);
    expect([board.left, board.top]).toEqual([left, top]);
  });

  it('takes the largest cell that leaves 9 × 6 inner corners and a margin of a cell all round', () => {
    for (const [width, height] of [[800, 600], [1001, 563], [2560, 1080], [640, 1137], [333, 250], [1919, 1079]]) {
      const board = checkerboardLayout(width, height)!;
      const [long, short] = width >= height ? [board.columns, board.rows] : [board.rows, board.columns];
      expect(long - 1).toBeGreaterThanOrEqual(9);
      expect(short - 1).toBeGreaterThanOrEqual(6);
      for (const margin of [board.left, board.top, width - board.left - board.columns * board.cell, height - board.top - board.rows * board.cell]) {
        expect(margin).toBeGreaterThanOrEqual(board.cell);
      }
      // One cell more would lose a corner or the margin; one cell less of board would leave room for another.
      const larger = { columns: Math.floor(width / (board.cell + 1)) - 2, rows: Math.floor(height / (board.cell + 1)) - 2 };
      const [l, s] = width >= height ? [larger.columns, larger.rows] : [larger.rows, larger.columns];
      expect(l - 1 < 9 || s - 1 < 6).toBe(true);
      expect(width - board.columns * board.cell).toBeLessThan(4 * board.cell);
      expect(height - board.rows * board.cell).toBeLessThan(4 * board.cell);
    }
  });

  it('is not drawn in a window too small for one-pixel cells', () => {
    expect(checkerboardLayout(11, 9)).toBeNull();
    expect(checkerboardLayout(12, 9)).not.toBeNull();
    expect(checkerboardLayout(0, 0)).toBeNull();
  });
});

describe('the grid', () => {
  it('has a line every 1/16 of the width from the top-left corner, both ways', () => {
    expect(gridLines(1920, 1920)).toEqual(Array.from({ length: 16 }, (_, k) => k * 120));
    expect(gridLines(1920, 1080)).toEqual([0, 120, 240, 360, 480, 600, 720, 840, 960]);
    expect(gridLines(1366, 1366).slice(0, 4)).toEqual([0, 85, 170, 256]);
  });
});

describe('the ST map', () => {
  it.each([
    [0, 0, [0, 255, 0]],
    [1919, 1079, [255, 0, 0]],
    [959, 539, [127, 128, 0]],
    [960, 540, [128, 127, 0]],
  ])('pixel (%d, %d) of 1920 × 1080 is %j', (x, y, rgb) => {
    expect(stMapPixel(x, y, 1920, 1080)).toEqual(rgb);
  });
});
