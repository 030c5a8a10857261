import { shownKeyColour } from '../plate/keyColour';
import type { QuilloraState } from '../state';
import { isChart, paintChart, type ChartId } from '../plate/charts';

/** One marker's laid-out box, relative to the capture container, in logical pixels. */
export interface MarkerBox {
  left: number;
  top: number;
  size: number;
  /** Address of a drawn glyph's own picture, copied as it is into the still. */
  picture: string | null;
}

/** A font glyph: its font, character and colour, and where it sits in its marker box. */
export interface FontGlyph {
  kind: 'font';
  /** Canvas font text, e.g. `normal 400 50px Ionicons`. */
  font: string;
  char: string;
  color: string;
  /** Start of the glyph's advance from the box's left edge. */
  x: number;
  /** Top of the glyph's line box (ascent above the baseline) from the box's top edge. */
  top: number;
}

/** Tracking glyphs and tags: a picture of their own in each marker box. */
export interface DrawnGlyphs {
  kind: 'drawn';
}

/** A calibration chart and the device-pixel size the live layer drew it at. */
export interface ChartScene {
  id: ChartId;
  width: number;
  height: number;
}

export interface CaptureScene {
  width: number;
  height: number;
  background: string;
  chart: ChartScene | null;
  glyph: FontGlyph | DrawnGlyphs | null;
  markers: readonly MarkerBox[];
}

/**
 * Reads what the capture container shows: its size, the background colour and every
 * marker's box as laid out at this moment, with the glyph's font and placement taken from
 * the first marker (all markers of a screen look alike).
 */
export function readCaptureScene(container: HTMLElement, state: Readonly<QuilloraState>): CaptureScene {
  const origin = container.getBoundingClientRect();
  const elements = [...container.querySelectorAll<HTMLElement>('[data-marker]')];
  const markers = elements.map((element) => {
    const box = element.getBoundingClientRect();
    const picture = element.querySelector<HTMLImageElement>('img[data-drawn-glyph]')?.src ?? null;
    return { left: box.left - origin.left, top: box.top - origin.top, size: box.width, picture };
  });
  return {
    width: origin.width,
    height: origin.height,
    background: shownKeyColour(state.backgroundColor, state.keyBrightness),
    chart: readChart(container),
    glyph: elements.length === 0 ? null : readGlyph(elements[0]),
    markers,
  };
}

function readChart(container: HTMLElement): ChartScene | null {
  const canvas = container.querySelector<HTMLCanvasElement>('canvas[data-chart]');
  const id = canvas?.dataset.chart ?? null;
  if (!canvas || !isChart(id)) return null;
  return { id, width: canvas.width, height: canvas.height };
}

function readGlyph(marker: HTMLElement): FontGlyph | DrawnGlyphs | null {
  if (marker.querySelector('img[data-drawn-glyph]')) return { kind: 'drawn' };
  const text = findText(marker);
  if (!text?.parentElement) return null;
  const style = getComputedStyle(text.parentElement);
  const range = document.createRange();
  range.selectNodeContents(text);
  const glyph = range.getBoundingClientRect();
  const box = marker.getBoundingClientRect();
  return {
    kind: 'font',
    font: `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`,
    char: text.data,
    color: style.color,
    x: glyph.left - box.left,
    top: glyph.top - box.top,
  };
}

function findText(node: Node): Text | null {
  for (const child of node.childNodes) {
    if (child instanceof Text && child.data !== '') return child;
    const inner = findText(child);
    if (inner) return inner;
  }
  return null;
}

/**
 * Paints a scene the way the live layers show it: an opaque white base, the background
 * fill or chart (a chart at the live layer's own device-pixel size, so it comes out the
 * same pixel for pixel), then each marker in layout order (a later one on top), at `ratio` device pixels
 * per logical pixel.
 */
export function paintCapture(
  context: CanvasRenderingContext2D,
  scene: CaptureScene,
  ratio: number,
  pictures: ReadonlyMap<string, CanvasImageSource> = new Map(),
): void {
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, scene.width, scene.height);
  context.fillStyle = scene.background;
  context.fillRect(0, 0, scene.width, scene.height);
  if (scene.chart) paintChart(context, scene.chart.id, scene.chart.width, scene.chart.height);
  const { glyph } = scene;
  if (!glyph) return;
  if (glyph.kind === 'font') paintFontGlyphs(context, glyph, scene.markers);
  else copyDrawnGlyphs(context, scene.markers, ratio, pictures);
}

function paintFontGlyphs(context: CanvasRenderingContext2D, glyph: FontGlyph, markers: readonly MarkerBox[]) {
  context.font = glyph.font;
  context.fillStyle = glyph.color;
  context.textAlign = 'left';
  context.textBaseline = 'alphabetic';
  // The page puts each marker box's corner on a device pixel and the baseline a whole-pixel
  // font ascent below the top of the glyph's line; the canvas then rounds it to the same
  // device pixel as the page.
  const ascent = Math.round(context.measureText(glyph.char).fontBoundingBoxAscent);
  for (const box of markers) context.fillText(glyph.char, box.left + glyph.x, box.top + glyph.top + ascent);
}

/**
 * Copies each marker's own picture onto the still, one pixel per pixel. The page puts each
 * such box on a device pixel, so rounding its corner recovers that pixel exactly.
 */
function copyDrawnGlyphs(
  context: CanvasRenderingContext2D,
  markers: readonly MarkerBox[],
  ratio: number,
  pictures: ReadonlyMap<string, CanvasImageSource>,
) {
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.imageSmoothingEnabled = false;
  for (const box of markers) {
    const picture = box.picture === null ? undefined : pictures.get(box.picture);
    if (picture) context.drawImage(picture, Math.round(box.left * ratio), Math.round(box.top * ratio));
  }
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
}
