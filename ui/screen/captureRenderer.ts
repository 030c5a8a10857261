import { trackingRound, trackingSquare, viewBoxSide, type Shape } from '../artwork/geometry';
import { tagPath, tagSide } from '../artwork/tag';
import { shownKeyColour, type QuilloraState } from '../state';
import { isTestPlate, paintPlate, type TestPlateId } from './plates';

/** One marker's laid-out box, relative to the capture container, in logical pixels. */
export interface MarkerBox {
  left: number;
  top: number;
  size: number;
  /** Index in the layout: a tag marker draws the tag of this id. */
  id: number;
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

export interface TrackingGlyph {
  kind: 'tracking';
  name: 'square' | 'round';
}

/** AprilTags: dark cells in `color`, light cells white, each marker its own id. */
export interface TagGlyph {
  kind: 'tag';
  color: string;
}

/** A calibration plate and the device-pixel size the live layer drew it at. */
export interface PlateScene {
  id: TestPlateId;
  width: number;
  height: number;
}

export interface CaptureScene {
  width: number;
  height: number;
  background: string;
  plate: PlateScene | null;
  glyph: FontGlyph | TrackingGlyph | TagGlyph | null;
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
    return { left: box.left - origin.left, top: box.top - origin.top, size: box.width, id: Number(element.dataset.marker) };
  });
  return {
    width: origin.width,
    height: origin.height,
    background: shownKeyColour(state.backgroundColor, state.keyBrightness),
    plate: readPlate(container),
    glyph: elements.length === 0 ? null : readGlyph(elements[0], state),
    markers,
  };
}

function readPlate(container: HTMLElement): PlateScene | null {
  const canvas = container.querySelector<HTMLCanvasElement>('canvas[data-plate]');
  const id = canvas?.dataset.plate ?? null;
  if (!canvas || !isTestPlate(id)) return null;
  return { id, width: canvas.width, height: canvas.height };
}

function readGlyph(marker: HTMLElement, state: Readonly<QuilloraState>): FontGlyph | TrackingGlyph | TagGlyph | null {
  const { iconName } = state;
  if (iconName === 'square' || iconName === 'round') return { kind: 'tracking', name: iconName };
  if (iconName === 'tag') return { kind: 'tag', color: state.iconColor };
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
 * fill or plate (a plate at the live layer's own device-pixel size, so it comes out the
 * same pixel for pixel), then each marker in layout order (a later one on top), at `ratio` device pixels
 * per logical pixel.
 */
export function paintCapture(context: CanvasRenderingContext2D, scene: CaptureScene, ratio: number): void {
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, scene.width, scene.height);
  context.fillStyle = scene.background;
  context.fillRect(0, 0, scene.width, scene.height);
  if (scene.plate) paintPlate(context, scene.plate.id, scene.plate.width, scene.plate.height);
  const { glyph } = scene;
  if (!glyph) return;
  if (glyph.kind === 'font') paintFontGlyphs(context, glyph, scene.markers, ratio);
  else if (glyph.kind === 'tag') paintTags(context, glyph, scene.markers, ratio);
  else paintTrackingGlyphs(context, glyph, scene.markers, ratio);
}

/** The page paints a box that starts between device pixels from the pixel before. */
const snap = (value: number, ratio: number) => Math.floor(value * ratio + 1e-6) / ratio;

function paintFontGlyphs(
  context: CanvasRenderingContext2D,
  glyph: FontGlyph,
  markers: readonly MarkerBox[],
  ratio: number,
) {
  context.font = glyph.font;
  context.fillStyle = glyph.color;
  context.textAlign = 'left';
  context.textBaseline = 'alphabetic';
  // Layout puts the baseline a whole-pixel font ascent below the top of the glyph's box.
  const ascent = Math.round(context.measureText(glyph.char).fontBoundingBoxAscent);
  for (const box of markers) {
    context.fillText(glyph.char, box.left + glyph.x, snap(box.top + glyph.top, ratio) + ascent);
  }
}

const trackingShapes: Record<TrackingGlyph['name'], readonly Shape[]> = { square: trackingSquare, round: trackingRound };

/** The same outlines the glyph's SVG draws, its view box scaled onto each marker box. */
function paintTrackingGlyphs(
  context: CanvasRenderingContext2D,
  glyph: TrackingGlyph,
  markers: readonly MarkerBox[],
  ratio: number,
) {
  const shapes = trackingShapes[glyph.name].map((shape) => ({ path: new Path2D(shape.d), fill: shape.fill }));
  for (const box of markers) {
    context.save();
    context.translate(snap(box.left, ratio), snap(box.top, ratio));
    context.scale(box.size / viewBoxSide, box.size / viewBoxSide);
    context.beginPath();
    context.rect(0, 0, viewBoxSide, viewBoxSide);
    context.clip();
    for (const { path, fill } of shapes) {
      context.fillStyle = fill;
      context.fill(path);
    }
    context.restore();
  }
}

/**
 * Tags in device pixels: the page places each tag box on a device pixel and sizes it to
 * whole cells, so rounding the laid-out box recovers its exact corner and cell size.
 */
function paintTags(context: CanvasRenderingContext2D, glyph: TagGlyph, markers: readonly MarkerBox[], ratio: number) {
  for (const box of markers) {
    const cell = Math.round((box.size * ratio) / tagSide);
    const d = tagPath(box.id);
    context.setTransform(cell, 0, 0, cell, Math.round(box.left * ratio), Math.round(box.top * ratio));
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, tagSide, tagSide);
    if (d === null) continue;
    context.fillStyle = glyph.color;
    context.fill(new Path2D(d));
  }
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
}
