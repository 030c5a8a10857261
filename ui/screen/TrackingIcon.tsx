import type { ComponentChildren } from 'preact';
import { drawnGlyphImage, type DrawnGlyph } from '../artwork/drawnGlyph';
import { tagCellPixels, tagSide } from '../artwork/tag';
import { Icon } from '../kit/Icon';
import { useQuilloraState } from '../state';
import { cssLength, type MarkerPosition } from '../plate/layouts';
import { useDevicePixelRatio } from '../kit/useDevicePixelRatio';

export interface TrackingIconProps {
  position: MarkerPosition;
  /** Place in the layout; identifies the marker among its siblings, draws nothing. */
  index: number;
}

/** Offset of the box's edge from the marker's centre coordinate. */
const edge = (value: string | number, half: number) => `calc(${cssLength(value)} - ${half}px)`;

/** One marker: a square box of side iconSize centred on its position. */
export function TrackingIcon({ position, index }: TrackingIconProps) {
  const { iconName, iconSize, iconColor } = useQuilloraState();
  const ratio = useDevicePixelRatio();
  // The tracking ids are tested first: the icon font has a "square" glyph of its own.
  if (iconName === 'square' || iconName === 'round') {
    const side = Math.max(1, Math.round(iconSize * ratio));
    return <DrawnMarker position={position} index={index} glyph={{ kind: 'tracking', name: iconName }} side={side} ratio={ratio} />;
  }
  if (iconName === 'tag') {
    const side = tagCellPixels(iconSize, ratio) * tagSide;
    return <DrawnMarker position={position} index={index} glyph={{ kind: 'tag', id: index, color: iconColor }} side={side} ratio={ratio} />;
  }
  return (
    <MarkerFrame position={position} side={iconSize} ratio={ratio}>
      <div data-marker={index} data-glyph={iconName} style={{ width: `${iconSize}px`, height: `${iconSize}px` }}>
        <Icon
          name={iconName}
          size={iconSize}
          color={iconColor}
          style={{ display: 'block', width: '100%', height: '100%', lineHeight: `${iconSize}px`, textAlign: 'center' }}
        />
      </div>
    </MarkerFrame>
  );
}

/**
 * Puts the corner of a marker box `side` logical pixels wide on the device pixel nearest to
 * where the box, centred on `position`, would start.
 *
 * Layout keeps lengths in steps of 1/64 logical pixel, which miss the device pixel grid at
 * ratios such as 1.25 and 1.5, and engines put text on different grids (Chromium on whole
 * logical pixels of its layer, WebKit on device pixels). So the box is not placed by
 * layout: a frame the size of the holding area is moved by a translation (percentages of
 * its own size, so of the area's) rounded to device pixels, and the box sits at its corner.
 * A picture there lands on whole device pixels, and text on the same ones in every engine,
 * which is where the still paints them.
 */
function MarkerFrame({ position, side, ratio, children }: { position: MarkerPosition; side: number; ratio: number; children: ComponentChildren }) {
  const corner = (value: string | number) => `round(nearest, ${edge(value, side / 2)}, ${1 / ratio}px)`;
  return (
    <div
      style={{
        position: 'absolute',
        inset: 0,
        pointerEvents: 'none',
        transform: `translate(${corner(position.left)}, ${corner(position.top)})`,
      }}
    >
      {children}
    </div>
  );
}

interface DrawnMarkerProps extends TrackingIconProps {
  glyph: DrawnGlyph;
  /** Side of the box in device pixels. */
  side: number;
  ratio: number;
}

/**
 * A drawn glyph as a picture of one pixel per device pixel: a box `side` logical pixels
 * wide scaled down by the ratio. The still copies this very picture, so the two are the
 * same pixel for pixel.
 */
function DrawnMarker({ position, index, glyph, side, ratio }: DrawnMarkerProps) {
  return (
    <MarkerFrame position={position} side={side / ratio} ratio={ratio}>
      <div
        data-marker={index}
        data-glyph={glyph.kind === 'tracking' ? glyph.name : glyph.kind}
        style={{ width: `${side}px`, height: `${side}px`, transform: `scale(${1 / ratio})`, transformOrigin: '0 0' }}
      >
        {typeof document !== 'undefined' && (
          <img
            data-drawn-glyph=""
            src={drawnGlyphImage(glyph, side)}
            alt=""
            draggable={false}
            style={{ display: 'block', width: '100%', height: '100%', imageRendering: 'pixelated' }}
          />
        )}
      </div>
    </MarkerFrame>
  );
}
