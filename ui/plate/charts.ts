/**
 * Calibration charts: backgrounds drawn in device pixels of the window's current size, the
 * same way by the live layer and by the still. Pure geometry and pixel maths, no DOM.
 */

import { charts } from './values';

export type ChartId = (typeof charts)[number];

const labels: Readonly<Record<ChartId, string>> = { checkerboard: 'checkerboard', grid: 'grid', stmap: 'ST map' };

/** The calibration charts, by `backgroundPattern` id, with the labels the settings show. */
export const labelledCharts = Object.freeze(charts.map((id) => Object.freeze({ id, label: labels[id] })));

export function isChart(id: string | null): id is ChartId {
  return charts.includes(id as ChartId);
}

/** Inner corners that a camera calibration needs at least, along the longer and the shorter side. */
const minCorners = { long: 9, short: 6 };

export interface Checkerboard {
  /** Side of a square cell in device pixels. */
  cell: number;
  /** Whole cells across and down. */
  columns: number;
  rows: number;
  /** Top-left corner of the board in device pixels; white all round it. */
  left: number;
  top: number;
}

/** Cells that fit along a side with a margin of at least one cell at both ends. */
const cellsWithMargin = (length: number, cell: number) => Math.floor(length / cell) - 2;

/**
 * The chessboard for a window of `width` × `height` device pixels: the largest whole cell
 * that still leaves at least 9 × 6 inner corners (turned with the window) with a margin of
 * at least one cell, as many cells as fit, centred. Null when the window is too small even
 * for one-pixel cells.
 */
export function checkerboardLayout(width: number, height: number): Checkerboard | null {
  const landscape = width >= height;
  for (let cell = Math.floor(Math.max(width, height) / (minCorners.long + 3)); cell >= 1; cell -= 1) {
    const columns = cellsWithMargin(width, cell);
    const rows = cellsWithMargin(height, cell);
    const [long, short] = landscape ? [columns, rows] : [rows, columns];
    if (long - 1 >= minCorners.long && short - 1 >= minCorners.short) {
      return {
        cell,
        columns,
        rows,
        left: Math.floor((width - columns * cell) / 2),
        top: Math.floor((height - rows * cell) / 2),
      };
    }
  }
  return null;
}

/** What the options panel says of a board: "13 × 6 inner corners, 120 px". */
export function checkerboardSummary(board: Checkerboard): string {
  return `${board.columns - 1} × ${board.rows - 1} inner corners, ${board.cell} px`;
}

/** Grid lines: one every 1/16 of the width, both ways, from the top-left corner. */
export const gridDivisions = 16;

/** Device-pixel offsets of the grid lines along a side of `length`, spaced by 1/16 of `width`. */
export function gridLines(width: number, length: number): number[] {
  const lines: number[] = [];
  for (let k = 0; ; k += 1) {
    const at = Math.floor((k * width) / gridDivisions);
    if (at >= length) return lines;
    lines.push(at);
  }
}

/** ST map channels of a device pixel: red 0 → 255 left to right, green 0 → 255 bottom to top. */
export function stMapPixel(x: number, y: number, width: number, height: number): [number, number, number] {
  return [Math.round((255 * (x + 0.5)) / width), Math.round((255 * (height - y - 0.5)) / height), 0];
}

/** Paints chart `id` over a `width` × `height` device-pixel canvas, whatever its transform was. */
export function paintChart(context: CanvasRenderingContext2D, id: ChartId, width: number, height: number): void {
  context.save();
  context.setTransform(1, 0, 0, 1, 0, 0);
  if (id === 'checkerboard') {
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, width, height);
    const board = checkerboardLayout(width, height);
    context.fillStyle = '#000000';
    for (let row = 0; board && row < board.rows; row += 1) {
      for (let column = row % 2; column < board.columns; column += 2) {
        context.fillRect(board.left + column * board.cell, board.top + row * board.cell, board.cell, board.cell);
      }
    }
  } else if (id === 'grid') {
    context.fillStyle = '#000000';
    context.fillRect(0, 0, width, height);
    context.fillStyle = '#ffffff';
    for (const x of gridLines(width, width)) context.fillRect(x, 0, 1, height);
    for (const y of gridLines(width, height)) context.fillRect(0, y, width, 1);
  } else {
    // Red follows x alone and green y alone.
    const image = context.createImageData(width, height);
    const data = image.data;
    const reds = Array.from({ length: width }, (_, x) => stMapPixel(x, 0, width, height)[0]);
    for (let y = 0; y < height; y += 1) {
      const green = stMapPixel(0, y, width, height)[1];
      for (let x = 0, i = y * width * 4; x < width; x += 1, i += 4) {
        data[i] = reds[x];
        data[i + 1] = green;
        data[i + 3] = 255;
      }
    }
    context.putImageData(image, 0, 0);
  }
  context.restore();
}
