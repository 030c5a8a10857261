import type { MarkerPosition } from '../plate/layouts';
import type { ScrollAxis } from '../plate/values';

/**
 * The maths of the endless scroll surfaces: nine copies of the marker layout one window
 * apart, the jump that keeps the view away from both ends, and the rule that thins out
 * scroll events. Kept free of the DOM so it can be tested on its own.
 */

/** Copies of the layout on a surface, numbered 0 to 8. */
export const copyCount = 9;
/** The copy a surface jumps to when its mode turns on. */
export const middleCopy = 4;
/** Delay from a mode turning on to the jump to the middle copy. */
export const initialJumpDelayMs = 100;
/** Scroll events reach the handler at most this often while a movement lasts. */
export const scrollEventIntervalMs = 16;
/** Quiet time after which a movement counts as stopped and its resting offset is delivered. */
export const scrollSettleMs = 100;

/** Offsets outside [lowerBand × C, upperBand × C] jump back by two copies. */
const lowerBand = 1.8;
const upperBand = 6.2;
const jumpCopies = 2;

/**
 * Where to move a surface whose scroll offset is `offset` along its scrolling direction,
 * with copies `spacing` apart, or null to leave it. A jump of exactly two copies shows the
 * same picture, and always lands inside the band, so jumps never chain.
 */
export function recenterTarget(offset: number, spacing: number): number | null {
  if (offset < lowerBand * spacing) return offset + jumpCopies * spacing;
  if (offset > upperBand * spacing) return offset - jumpCopies * spacing;
  return null;
}

/** The offset of copy 4, shown right after a mode turns on. */
export function middleOffset(spacing: number): number {
  return middleCopy * spacing;
}

export interface ScrollThrottle {
  /** Reports a native scroll event with the offset read at that moment. */
  onScroll(offset: number): void;
  /** Drops the pending final delivery (the surface is going away). */
  dispose(): void;
}

/**
 * Thins a stream of scroll events: the first of a movement is delivered at once, later
 * ones only once `scrollEventIntervalMs` have passed since the last delivery, and
 * `scrollSettleMs` after the last event one final delivery carries the resting offset,
 * which then also goes to `rested`.
 */
export function createScrollThrottle(
  deliver: (offset: number) => void,
  now: () => number = () => performance.now(),
  rested: (offset: number) => void = () => {},
): ScrollThrottle {
  let lastDelivery: number | null = null;
  let latest = 0;
  let settle: ReturnType<typeof setTimeout> | undefined;

  const settled = () => {
    settle = undefined;
    lastDelivery = null;
    deliver(latest);
    rested(latest);
  };

  return {
    onScroll(offset) {
      latest = offset;
      const t = now();
      if (lastDelivery === null || t - lastDelivery >= scrollEventIntervalMs) {
        lastDelivery = t;
        deliver(offset);
      }
      clearTimeout(settle);
      settle = setTimeout(settled, scrollSettleMs);
    },
    dispose() {
      clearTimeout(settle);
      settle = undefined;
    },
  };
}

/** A percentage text of the layout table ("10%") as a length along `spacing`. */
export function percentOf(value: string | number, spacing: number): number {
  return typeof value === 'number' ? value : (Number.parseFloat(value.replace('%', '')) / 100) * spacing;
}

/**
 * The nine copies of a layout, one `spacing` apart along the scrolling axis: that
 * coordinate becomes logical pixels from the start of the content box, the other stays
 * the layout's percentage. Copy by copy, each in layout order.
 */
export function copyPositions(entries: readonly MarkerPosition[], spacing: number, axis: ScrollAxis): MarkerPosition[] {
  const copies: MarkerPosition[] = [];
  for (let copy = 0; copy < copyCount; copy += 1) {
    for (const { top, left } of entries) {
      const shift = copy * spacing;
      copies.push(
        axis === 'vertical'
          ? { top: percentOf(top, spacing) + shift, left }
          : { top, left: percentOf(left, spacing) + shift },
      );
    }
  }
  return copies;
}
