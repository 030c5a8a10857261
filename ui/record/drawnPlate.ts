import { tagCellPixels, tagIdCount, tagSide } from '../artwork/tag';
import { checkerboardLayout, gridDivisions, isChart } from '../plate/charts';
import { placedLayout, type MarkerPosition } from '../plate/layouts';
import { scrollOf, type Plate } from '../plate/plateRecord';

/**
 * What the plate draws, in device pixels of the window's inside (x right, y down, pixel edges
 * on whole numbers): the description the host writes to the shot log and exports. Pure
 * maths of the same rules the markers and charts are drawn by.
 */
export type Point = [number, number];

export interface DrawnMarker {
  index: number;
  glyph: string;
  /** The AprilTag id, for tags. */
  tagId?: number;
  centre: Point;
  /** Top-left, top-right, bottom-right, bottom-left: a tag's black square, else the marker's box. */
  corners: [Point, Point, Point, Point];
}

export type DrawnChart =
  | { kind: 'checkerboard'; columns: number; rows: number; first: Point; cell: number }
  | { kind: 'grid'; spacing: number }
  | { kind: 'stmap' };

export interface DrawnPlate {
  name: string;
  plate: Plate;
  width: number;
  height: number;
  ratio: number;
  mmPerDevicePx: number | null;
  confirmed: boolean;
  record: boolean;
  markers: DrawnMarker[];
  chart: DrawnChart | null;
}

export interface View {
  /** The window's inside in CSS pixels, and device pixels per CSS pixel. */
  cssWidth: number;
  cssHeight: number;
  ratio: number;
  mmPerDevicePx: number | null;
  confirmed: boolean;
  record: boolean;
}

/** A marker coordinate in CSS pixels of a side `length` long. */
function along(value: string | number, length: number): number {
  return typeof value === 'number' ? value : (parseFloat(value) / 100) * length;
}

/** The box's side in device pixels, and the inset of what its corners mark. */
function boxOf(plate: Plate, ratio: number): { side: number; inset: number; drawn: boolean } {
  if (plate.iconName === 'square' || plate.iconName === 'round') {
    return { side: Math.max(1, Math.round(plate.iconSize * ratio)), inset: 0, drawn: true };
  }
  if (plate.iconName === 'tag') {
    const cell = tagCellPixels(plate.iconSize, ratio);
    // The quiet zone is one light cell round the black square.
    return { side: cell * tagSide, inset: cell, drawn: true };
  }
  return { side: plate.iconSize * ratio, inset: 0, drawn: false };
}

function marker(position: MarkerPosition, index: number, plate: Plate, view: View): DrawnMarker {
  const { side, inset, drawn } = boxOf(plate, view.ratio);
  // As the marker frame places the box: its corner on the nearest device pixel.
  const sideCss = drawn ? side / view.ratio : plate.iconSize;
  const corner = (value: string | number, length: number) =>
    Math.round((along(value, length) - sideCss / 2) * view.ratio);
  const left = corner(position.left, view.cssWidth);
  const top = corner(position.top, view.cssHeight);
  const [x0, y0, x1, y1] = [left + inset, top + inset, left + side - inset, top + side - inset];
  const entry: DrawnMarker = {
    index,
    glyph: plate.iconName,
    centre: [left + side / 2, top + side / 2],
    corners: [
      [x0, y0],
      [x1, y0],
      [x1, y1],
      [x0, y1],
    ],
  };
  if (plate.iconName === 'tag' && index < tagIdCount) entry.tagId = index;
  return entry;
}

function chartOf(plate: Plate, width: number, height: number): DrawnChart | null {
  if (!isChart(plate.backgroundPattern)) return null;
  if (plate.backgroundPattern === 'checkerboard') {
    const board = checkerboardLayout(width, height);
    if (!board) return null;
    return {
      kind: 'checkerboard',
      columns: board.columns - 1,
      rows: board.rows - 1,
      first: [board.left + board.cell, board.top + board.cell],
      cell: board.cell,
    };
  }
  if (plate.backgroundPattern === 'grid') return { kind: 'grid', spacing: width / gridDivisions };
  return { kind: 'stmap' };
}

/** A short name for the plate: its layout, marker and what lies beneath. */
export function plateName(plate: Plate): string {
  const under = isChart(plate.backgroundPattern) ? `over ${plate.backgroundPattern}` : `on ${plate.backgroundColor}`;
  return `${plate.markersPattern} ${plate.iconName} ${under}`;
}

/** The description of `plate` drawn in `view`; a scrolling plate's markers move and are left out. */
export function describePlate(plate: Plate, view: View): DrawnPlate {
  const width = Math.round(view.cssWidth * view.ratio);
  const height = Math.round(view.cssHeight * view.ratio);
  const scrolling = scrollOf(plate) !== 'none';
  return {
    name: plateName(plate),
    plate,
    width,
    height,
    ratio: view.ratio,
    mmPerDevicePx: view.mmPerDevicePx,
    confirmed: view.confirmed,
    record: view.record,
    markers: scrolling
      ? []
      : placedLayout(plate.markersPattern, plate.markerInset, plate.iconSize, {
          width: view.cssWidth,
          height: view.cssHeight,
          ratio: view.ratio,
          mmPerDevicePx: view.mmPerDevicePx,
        }).map((position, index) => marker(position, index, plate, view)),
    chart: chartOf(plate, width, height),
  };
}
