/** Duration of every move of the sheet that the pointer does not drive. */
export const sheetAnimationMs = 250;
/** Height of the handle strip: 10 + 4 + 10. */
export const handleStripHeight = 24;

/** Horizontal frame of the sheet for a window width: full width up to 600, then 600, then half. */
export function sheetFrame(windowWidth: number): { width: number; left: number } {
  if (windowWidth / 2 < 600) {
    const width = Math.min(600, windowWidth);
    return { width, left: (windowWidth - width) / 2 };
  }
  return { width: windowWidth / 2, left: windowWidth / 4 };
}

/** The ease-out curve 1 − 2^(−10·t) for t in 0..1 (reaches 1 at t = 1). */
export function easeOutExpo(t: number): number {
  if (t >= 1) return 1;
  if (t <= 0) return 0;
  return 1 - Math.pow(2, -10 * t);
}

/** Position of a timed move from `from` to `to`, `elapsed` ms after it started. */
export function animatedPosition(from: number, to: number, elapsed: number): number {
  const t = elapsed / sheetAnimationMs;
  if (t >= 1) return to;
  return from + (to - from) * easeOutExpo(t);
}

/** The sheet's top edge when open: half the window height. */
export function openTop(windowHeight: number): number {
  return windowHeight / 2;
}

/** Fractional position index: −1 with the top edge at the window bottom, 0 when open. */
export function positionIndex(top: number, windowHeight: number): number {
  const open = openTop(windowHeight);
  if (windowHeight === open) return 0;
  return (windowHeight - top) / (windowHeight - open) - 1;
}

/** Backdrop opacity: 0 at index −1 to 0.1 at index 0, clamped. */
export function backdropOpacity(index: number): number {
  return Math.min(0.1, Math.max(0, 0.1 * (index + 1)));
}

/** Which way a press on the sheet has turned out, from its movement since it went down. */
export type DragIntent = 'undecided' | 'drag' | 'ignore';

/**
 * A press becomes a sheet drag once it has moved more than 1 px up or down; if it first
 * moves more than 5 px sideways it is left to whatever it pressed (a slider, say).
 */
export function dragIntent(dx: number, dy: number): DragIntent {
  if (Math.abs(dy) > 1) return 'drag';
  if (Math.abs(dx) > 5) return 'ignore';
  return 'undecided';
}

/**
 * Top edge while dragged. `pointerTop` is where the drag alone would put it (start + distance).
 * Above the open position the handle pulls with resistance; the content never lifts it
 * there. It never goes below the window bottom.
 */
export function draggedTop(pointerTop: number, open: number, windowHeight: number, byHandle: boolean): number {
  if (pointerTop >= open) return Math.min(pointerTop, windowHeight);
  if (!byHandle) return open;
  return open - 2.5 * Math.sqrt(open - pointerTop + 1);
}

/**
 * Where a released drag settles: the nearer of open and closed to the drag's end projected
 * by 0.2 × the release velocity (px/s, down positive); a tie closes.
 */
export function settleTarget(
  startTop: number,
  distance: number,
  velocityY: number,
  open: number,
  closed: number,
): 'open' | 'closed' {
  const projected = startTop + distance + 0.2 * velocityY;
  return Math.abs(projected - open) < Math.abs(projected - closed) ? 'open' : 'closed';
}
