import { trackingRound, trackingSquare, viewBoxSide, type Shape } from './geometry';
import { tagPath, tagSide } from './tag';

/** A marker glyph drawn on a canvas rather than set in the icon font. */
export type DrawnGlyph =
  | { kind: 'tracking'; name: 'square' | 'round' }
  /** An AprilTag: dark cells in `color`, light cells and the quiet zone white. */
  | { kind: 'tag'; id: number; color: string };

const trackingShapes: Record<'square' | 'round', readonly Shape[]> = { square: trackingSquare, round: trackingRound };
const paths = new Map<string, Path2D>();
const pathOf = (d: string) => {
  let path = paths.get(d);
  if (!path) paths.set(d, (path = new Path2D(d)));
  return path;
};

/**
 * Paints `glyph` over a square of `side` device pixels whose top-left corner is the
 * context's origin, in the context's own (untransformed) pixels. A tag's side is whole
 * cells, so its cell edges fall on pixel edges.
 */
function paintDrawnGlyph(context: CanvasRenderingContext2D, glyph: DrawnGlyph, side: number): void {
  context.save();
  context.beginPath();
  context.rect(0, 0, side, side);
  context.clip();
  if (glyph.kind === 'tag') {
    const cell = side / tagSide;
    context.scale(cell, cell);
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, tagSide, tagSide);
    const d = tagPath(glyph.id);
    if (d !== null) {
      context.fillStyle = glyph.color;
      context.fill(pathOf(d));
    }
  } else {
    context.scale(side / viewBoxSide, side / viewBoxSide);
    for (const shape of trackingShapes[glyph.name]) {
      context.fillStyle = shape.fill;
      context.fill(pathOf(shape.d));
    }
  }
  context.restore();
}

const images = new Map<string, string>();
/** Beyond this many kept pictures the cache starts afresh (a size slider drag makes many). */
const keptImages = 64;

/**
 * `glyph` painted on a square of `side` pixels, as a PNG data address. Markers show it as a
 * picture rather than a canvas element of their own: a picture is painted with the page,
 * where a canvas element would get a compositing layer placed on whole logical pixels.
 */
export function drawnGlyphImage(glyph: DrawnGlyph, side: number): string {
  const key = JSON.stringify([glyph, side]);
  const known = images.get(key);
  if (known !== undefined) return known;
  const canvas = document.createElement('canvas');
  canvas.width = side;
  canvas.height = side;
  const context = canvas.getContext('2d');
  if (context) paintDrawnGlyph(context, glyph, side);
  const uri = canvas.toDataURL('image/png');
  if (images.size >= keptImages) images.clear();
  images.set(key, uri);
  return uri;
}
