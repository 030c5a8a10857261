/**
 * Real units for what the screen shows. Everything physical is held as millimetres per
 * device pixel: it is the same at any window scale and in either orientation, and a
 * screen's pixels are square.
 */

import { screenPixelsPerInch } from '../plate/values';

/** A bank card's sides (ISO/IEC 7810 ID-1), the object held against the ruler. */
export const cardWidthMm = 85.6;
export const cardHeightMm = 53.98;
const mmPerInch = 25.4;

/** The screen in device pixels: its size, the key it is remembered by. */
export interface ScreenPixels {
  width: number;
  height: number;
}

/** One decimal, as the sheet shows lengths: "33.2 mm". */
export function formatMm(mm: number): string {
  return `${mm.toFixed(1)} mm`;
}

/** The screen's width and height in millimetres. */
export function screenMillimetres(screen: ScreenPixels, mmPerDevicePx: number): { width: number; height: number } {
  return { width: screen.width * mmPerDevicePx, height: screen.height * mmPerDevicePx };
}

/** "1920 × 1080 px, 508.0 × 285.8 mm" */
export function screenSizeText(screen: ScreenPixels, mmPerDevicePx: number): string {
  const mm = screenMillimetres(screen, mmPerDevicePx);
  return `${screen.width} × ${screen.height} px, ${mm.width.toFixed(1)} × ${formatMm(mm.height)}`;
}

/** The marker box: "50 px = 13.2 mm" for a size in logical pixels. */
export function markerSizeMmText(size: number, ratio: number, mmPerDevicePx: number): string {
  return `${Math.round(size)} px = ${formatMm(size * ratio * mmPerDevicePx)}`;
}

/** The checkerboard's square beside its corner count: "13 × 6 inner corners, 120 px = 33.2 mm". */
export function checkerboardMmText(summary: string, cellDevicePx: number, mmPerDevicePx: number): string {
  return `${summary} = ${formatMm(cellDevicePx * mmPerDevicePx)}`;
}

/**
 * The tag's side as pose estimation takes it (the black square, `blackCells` across) and its
 * cell: "Tag side 10.6 mm (black square), cells 1.3 mm".
 */
export function tagMmText(cellDevicePx: number, blackCells: number, mmPerDevicePx: number): string {
  const cell = cellDevicePx * mmPerDevicePx;
  return `Tag side ${formatMm(cell * blackCells)} (black square), cells ${formatMm(cell)}`;
}

/** Nearest neighbours' distance along one axis: the smallest gap between distinct positions. */
function smallestGap(values: readonly number[]): number | null {
  const sorted = [...new Set(values)].sort((a, b) => a - b);
  let gap: number | null = null;
  for (let i = 1; i < sorted.length; i += 1) {
    const d = sorted[i] - sorted[i - 1];
    if (gap === null || d < gap) gap = d;
  }
  return gap;
}

/**
 * The spacing of a layout's markers across and down, in millimetres, for centres given as
 * percentages of an area of `area` device pixels; null along an axis with a single column
 * or row, and for a layout without markers.
 */
export function layoutSpacingMm(
  centres: readonly { left: number; top: number }[],
  area: ScreenPixels,
  mmPerDevicePx: number,
): { across: number | null; down: number | null } | null {
  if (centres.length === 0) return null;
  const across = smallestGap(centres.map((c) => c.left));
  const down = smallestGap(centres.map((c) => c.top));
  return {
    across: across === null ? null : (across / 100) * area.width * mmPerDevicePx,
    down: down === null ? null : (down / 100) * area.height * mmPerDevicePx,
  };
}

/** "Marker spacing 406.4 mm across, 228.6 mm down" */
export function layoutSpacingText(spacing: { across: number | null; down: number | null }): string {
  const parts = [
    spacing.across === null ? null : `${formatMm(spacing.across)} across`,
    spacing.down === null ? null : `${formatMm(spacing.down)} down`,
  ].filter((part) => part !== null);
  return parts.length === 0 ? 'A single marker' : `Marker spacing ${parts.join(', ')}`;
}

/** What the ruler sets: a line of `lengthDevicePx` matches a card side of `sideMm`. */
export function fromRuler(lengthDevicePx: number, sideMm = cardWidthMm): number | null {
  return lengthDevicePx > 0 && Number.isFinite(lengthDevicePx) ? sideMm / lengthDevicePx : null;
}

/** The ruler's line for a belief: a card side of `sideMm` in device pixels. */
export function rulerLength(mmPerDevicePx: number, sideMm = cardWidthMm): number {
  return sideMm / mmPerDevicePx;
}

/** What a typed screen width in millimetres sets. */
export function fromWidthMm(widthMm: number, screen: ScreenPixels): number | null {
  return widthMm > 0 && Number.isFinite(widthMm) && screen.width > 0 ? widthMm / screen.width : null;
}

/** What a typed diagonal in inches sets, the pixels being square. */
export function fromDiagonalInches(inches: number, screen: ScreenPixels): number | null {
  const diagonal = Math.hypot(screen.width, screen.height);
  return inches > 0 && Number.isFinite(inches) && diagonal > 0 ? (inches * mmPerInch) / diagonal : null;
}

/** A density no screen has is a slip of the hand or a typing error. */
export function isBelievable(mmPerDevicePx: number): boolean {
  const perInch = mmPerInch / mmPerDevicePx;
  return perInch >= screenPixelsPerInch.min && perInch <= screenPixelsPerInch.max;
}
