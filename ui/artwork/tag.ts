import { cells, codes, side } from 'virtual:tag36h11';

/**
 * AprilTag markers of the family tag36h11, drawn from the table the build generates from
 * Debian's libapriltag. A tag is a square of `tagSide` cells, its one-cell light quiet zone
 * included; a marker's tag id is its index in the layout.
 */
export const tagSide = side;

/** How many ids the interface can draw (0 to tagIdCount − 1). */
export const tagIdCount = codes.length;

/** Whether each cell of tag `id` is dark, row by row; null for an id the table lacks. */
export function tagDarkCells(id: number): boolean[] | null {
  if (!Number.isInteger(id) || id < 0 || id >= codes.length) return null;
  const code = codes[id];
  return cells.map((rule) => (rule === -1 ? false : rule === -2 ? true : Math.floor(code / 2 ** rule) % 2 === 0));
}

const paths = new Map<number, string | null>();

/**
 * The dark cells of tag `id` as SVG path data in cell units (one rectangle per run of dark
 * cells in a row), for an <svg> and a canvas `Path2D` alike; null for an unknown id.
 */
export function tagPath(id: number): string | null {
  const known = paths.get(id);
  if (known !== undefined) return known;
  const dark = tagDarkCells(id);
  let d: string | null = null;
  if (dark) {
    d = '';
    for (let y = 0; y < side; y += 1) {
      for (let x = 0; x < side; x += 1) {
        if (!dark[y * side + x]) continue;
        let end = x;
        while (end + 1 < side && dark[y * side + end + 1]) end += 1;
        d += `M${x} ${y}h${end - x + 1}v1h${-(end - x + 1)}Z`;
        x = end;
      }
    }
  }
  paths.set(id, d);
  return d;
}

/** Device pixels per cell for a marker box of `size` logical pixels: whole, at least 1. */
export function tagCellPixels(size: number, ratio: number): number {
  return Math.max(1, Math.floor((size * ratio + 1e-6) / side));
}

/** Below this many device pixels per cell, detectors start to miss tags. */
export const tagMinCellPixels = 4;
