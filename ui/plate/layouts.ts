import type { layouts } from './values';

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
