import { readDistance, type Distance } from './distance';
import { markerInset, type layouts } from './values';

/**
 * Where one marker's centre stands: a percentage of the holding area ("10%") or a plain
 * number of logical pixels, measured from its top and left edges.
 */
export interface MarkerPosition {
  readonly top: string | number;
  readonly left: string | number;
}

type Layout = readonly MarkerPosition[];
type LayoutId = (typeof layouts)[number];

const at = (top: number, left: number): MarkerPosition => Object.freeze({ top: `${top}%`, left: `${left}%` });
const grid = (steps: readonly number[]): Layout => steps.flatMap((top) => steps.map((left) => at(top, left)));

const corners: Layout = [at(10, 10), at(10, 90), at(90, 10), at(90, 90)];

const byId: Record<LayoutId, Layout> = {
  pattern1: Object.freeze(corners),
  pattern2: Object.freeze([...corners, at(50, 50)]),
  pattern3: Object.freeze([at(20, 30), at(20, 70), at(80, 30), at(80, 70)]),
  pattern4: Object.freeze([...corners, at(50, 50), at(30, 30), at(30, 70), at(70, 30), at(70, 70)]),
  pattern5: Object.freeze(grid([10, 30, 50, 70, 90])),
  // A plate without markers.
  none: Object.freeze([]),
};

/** The marker layouts by id, positions in drawing order (a later marker lies on top). */
export const patterns: Readonly<Record<string, Layout>> = Object.freeze(byId);

/** The positions of a layout; an id the table lacks gives no markers. */
export function layoutPositions(id: string): Layout {
  return Object.hasOwn(patterns, id) ? patterns[id] : [];
}

/** CSS length of one coordinate: percentages stay as written, numbers are pixels. */
export function cssLength(value: string | number): string {
  return typeof value === 'number' ? `${value}px` : value;
}

/** The area markers are drawn in, and what turns a distance into its pixels. */
export interface MarkerArea {
  /** The window's inside in CSS pixels. */
  width: number;
  height: number;
  /** Device pixels per CSS pixel. */
  ratio: number;
  /** Millimetres per device pixel; null while the screen's size is unknown. */
  mmPerDevicePx: number | null;
}

/**
 * How far the outermost markers' boxes stand from the area's edges, in CSS pixels: a
 * percentage of the shorter side, or millimetres held to the largest percentage. Null for
 * the layout's own places: no inset, millimetres on a screen of unknown size, or no area yet.
 */
export function insetPixels(inset: Distance | null, area: MarkerArea): number | null {
  const read = inset === null ? null : readDistance(inset);
  const shorter = Math.min(area.width, area.height);
  if (read === null || !(shorter > 0)) return null;
  const largest = (markerInset.percentMax / 100) * shorter;
  if (read.unit === '%') return Math.min(largest, (read.amount / 100) * shorter);
  if (area.mmPerDevicePx === null) return null;
  return Math.min(largest, read.amount / (area.mmPerDevicePx * area.ratio));
}

/** A coordinate in CSS pixels along a side `length` long. */
const along = (value: string | number, length: number) => (typeof value === 'number' ? value : (parseFloat(value) / 100) * length);

/**
 * Where the markers of a layout stand. Without an inset, the layout's own places; with one,
 * the outermost markers' boxes (`markerSize` CSS pixels wide) stand that far from every
 * edge and the others keep their places between them, each axis mapped linearly. A frame
 * too small for the inset meets at the middle rather than turning inside out.
 */
export function placedLayout(id: string, inset: Distance | null, markerSize: number, area: MarkerArea): Layout {
  const own = layoutPositions(id);
  const edge = insetPixels(inset, area);
  if (edge === null || own.length === 0) return own;
  const place = (values: number[], length: number) => {
    const [low, high] = [Math.min(...values), Math.max(...values)];
    const from = Math.min(edge + markerSize / 2, length / 2);
    const to = Math.max(length - edge - markerSize / 2, length / 2);
    return values.map((value) => (high === low ? value : from + ((value - low) / (high - low)) * (to - from)));
  };
  const tops = place(own.map(({ top }) => along(top, area.height)), area.height);
  const lefts = place(own.map(({ left }) => along(left, area.width)), area.width);
  return Object.freeze(own.map((_, i) => Object.freeze({ top: tops[i], left: lefts[i] })));
}
