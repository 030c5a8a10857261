import { tagPath, tagSide } from './tag';
import {
  checkerboardPreview,
  gridPreview,
  layoutPreviews,
  trackingRound,
  trackingSquare,
  viewBoxSide,
  type Shape,
} from './geometry';

export interface GlyphBoxProps {
  /** Box in logical pixels; the view box is scaled uniformly to the smaller side and centred. */
  width?: number;
  height?: number;
}

/** Draws a list of filled shapes of the 375 × 375 view box into the caller's box. */
function ShapeGlyph({ shapes, width, height }: { shapes: readonly Shape[]; width: number; height: number }) {
  return (
    <svg
      viewBox={`0 0 ${viewBoxSide} ${viewBoxSide}`}
      width={width}
      height={height}
      style={{ display: 'block', overflow: 'hidden' }}
      aria-hidden="true"
    >
      {shapes.map((shape, i) => (
        <path key={i} d={shape.d} fill={shape.fill} />
      ))}
    </svg>
  );
}

/** The tracking glyphs have no size of their own: the caller always gives the box. */
export function IconTrackingSquare({ width, height }: Required<GlyphBoxProps>) {
  return <ShapeGlyph shapes={trackingSquare} width={width} height={height} />;
}

export function IconTrackingRound({ width, height }: Required<GlyphBoxProps>) {
  return <ShapeGlyph shapes={trackingRound} width={width} height={height} />;
}

const previewSide = 500;

export function IconPattern1({ width = previewSide, height = previewSide }: GlyphBoxProps) {
  return <ShapeGlyph shapes={layoutPreviews.pattern1} width={width} height={height} />;
}

export function IconPattern2({ width = previewSide, height = previewSide }: GlyphBoxProps) {
  return <ShapeGlyph shapes={layoutPreviews.pattern2} width={width} height={height} />;
}

export function IconPattern3({ width = previewSide, height = previewSide }: GlyphBoxProps) {
  return <ShapeGlyph shapes={layoutPreviews.pattern3} width={width} height={height} />;
}

export function IconPattern4({ width = previewSide, height = previewSide }: GlyphBoxProps) {
  return <ShapeGlyph shapes={layoutPreviews.pattern4} width={width} height={height} />;
}

/** A layout without markers. */
export function IconLayoutNone({ width = previewSide, height = previewSide }: GlyphBoxProps) {
  return <ShapeGlyph shapes={layoutPreviews.none} width={width} height={height} />;
}

export function IconPattern5({ width = previewSide, height = previewSide }: GlyphBoxProps) {
  return <ShapeGlyph shapes={layoutPreviews.pattern5} width={width} height={height} />;
}

/**
 * AprilTag `id` in a square box of `size` logical pixels: dark cells in `color`, light cells
 * and the quiet zone white, without smoothing so that cells aligned to device pixels stay
 * sharp. An id the family table lacks leaves the box white.
 */
export function TagGlyph({ id, size, color }: { id: number; size: number; color: string }) {
  const d = tagPath(id);
  return (
    <svg
      viewBox={`0 0 ${tagSide} ${tagSide}`}
      width={size}
      height={size}
      shape-rendering="crispEdges"
      style={{ display: 'block' }}
      aria-hidden="true"
    >
      <rect width={tagSide} height={tagSide} fill="#ffffff" />
      {d && <path d={d} fill={color} />}
    </svg>
  );
}

/** Previews of the calibration charts; the caller gives the box. */
export function IconCheckerboard({ width, height }: Required<GlyphBoxProps>) {
  return <ShapeGlyph shapes={checkerboardPreview} width={width} height={height} />;
}

export function IconGrid({ width, height }: Required<GlyphBoxProps>) {
  return <ShapeGlyph shapes={gridPreview} width={width} height={height} />;
}

/** Red rising to the right and green rising to the top, added (a screen blend of two pure channels is their sum). */
export function IconStMap({ width, height }: Required<GlyphBoxProps>) {
  return (
    <svg viewBox={`0 0 ${viewBoxSide} ${viewBoxSide}`} width={width} height={height} style={{ display: 'block' }} aria-hidden="true">
      <defs>
        <linearGradient id="stmap-red" x1="0" y1="0" x2="1" y2="0">
          <stop offset="0" stop-color="#000000" />
          <stop offset="1" stop-color="#ff0000" />
        </linearGradient>
        <linearGradient id="stmap-green" x1="0" y1="1" x2="0" y2="0">
          <stop offset="0" stop-color="#000000" />
          <stop offset="1" stop-color="#00ff00" />
        </linearGradient>
      </defs>
      <rect width={viewBoxSide} height={viewBoxSide} fill="url(#stmap-red)" />
      <rect width={viewBoxSide} height={viewBoxSide} fill="url(#stmap-green)" style={{ mixBlendMode: 'screen' }} />
    </svg>
  );
}
