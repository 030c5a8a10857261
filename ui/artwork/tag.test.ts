import { describe, expect, it } from 'vitest';
import { patterns } from '../plate/layouts';
import { tagCellPixels, tagDarkCells, tagIdCount, tagPath, tagSide } from './tag';

/** The cells a path of `M x y h w v1 h-w Z` runs covers. */
function pathCells(d: string): boolean[] {
  const covered = new Array<boolean>(tagSide * tagSide).fill(false);
  for (const [, x, y, w] of d.matchAll(/M(\d+) (\d+)h(\d+)v1h-\d+Z/g)) {
    for (let i = 0; i < Number(w); i += 1) covered[Number(y) * tagSide + Number(x) + i] = true;
  }
  return covered;
}

describe('tag36h11 tags', () => {
  it('cover every marker index of every layout', () => {
    for (const layout of Object.values(patterns)) expect(layout.length).toBeLessThanOrEqual(tagIdCount);
  });

  it('have a light quiet zone, a dark border and distinct data', () => {
    const seen = new Set<string>();
    for (let id = 0; id < tagIdCount; id += 1) {
      const dark = tagDarkCells(id)!;
      for (let i = 0; i < tagSide; i += 1) {
        for (const [x, y] of [[i, 0], [0, i], [i, tagSide - 1], [tagSide - 1, i]]) expect(dark[y * tagSide + x]).toBe(false);
        for (const [x, y] of [[i, 1], [1, i], [i, tagSide - 2], [tagSide - 2, i]]) {
          if (i >= 1 && i <= tagSide - 2) expect(dark[y * tagSide + x]).toBe(true);
        }
      }
      seen.add(dark.map(Number).join(''));
    }
    expect(seen.size).toBe(tagIdCount);
  });

  it('paths cover exactly the dark cells', () => {
    for (let id = 0; id < tagIdCount; id += 1) expect(pathCells(tagPath(id)!)).toEqual(tagDarkCells(id));
  });

  it('unknown ids draw nothing', () => {
    for (const id of [-1, 0.5, tagIdCount, Number.NaN]) {
      expect(tagDarkCells(id)).toBeNull();
      expect(tagPath(id)).toBeNull();
    }
  });

  it.each([
    [50, 1, 5],
    [39.9, 1, 3],
    [10, 1, 1],
    [5, 1, 1],
    [50, 2, 10],
    [45, 1.25, 5],
    [100, 1, 10],
  ])('a %s px marker at %s device pixels per pixel has %s px cells', (size, ratio, cell) => {
    expect(tagCellPixels(size, ratio)).toBe(cell);
  });
});
