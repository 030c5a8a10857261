import { drawnGlyphImage, type DrawnGlyph } from '../artwork/drawnGlyph';
import { IconTrackingRound, IconTrackingSquare, TagGlyph } from '../artwork/Glyph';
import { tagCellPixels, tagSide } from '../artwork/tag';
import { Icon } from '../kit/Icon';
import { useQuilloraState } from '../state';
import { cssLength, type MarkerPosition } from './layouts';
import { useDevicePixelRatio } from './useDevicePixelRatio';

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
  if (!Number.isInteger(ratio) && (iconName === 'square' || iconName === 'round' || iconName === 'tag')) {
    return <VectorMarker position={position} index={index} name={iconName} size={iconSize} color={iconColor} ratio={ratio} />;
  }
  if (iconName === 'square' || iconName === 'round') {
    const side = Math.max(1, Math.round(iconSize * ratio));
    return <DrawnMarker position={position} index={index} glyph={{ kind: 'tracking', name: iconName }} side={side} ratio={ratio} />;
  }
  if (iconName === 'tag') {
    const side = tagCellPixels(iconSize, ratio) * tagSide;
    return <DrawnMarker position={position} index={index} glyph={{ kind: 'tag', id: index, color: iconColor }} side={side} ratio={ratio} />;
  }
  const half = iconSize / 2;
  return (
    <div
      data-marker={index}
      data-glyph={iconName}
      style={{
        position: 'absolute',
        top: edge(position.top, half),
        left: edge(position.left, half),
        width: `${iconSize}px`,
        height: `${iconSize}px`,
      }}
    >
      <Icon
        name={iconName}
        size={iconSize}
        color={iconColor}
        style={{ display: 'block', width: '100%', height: '100%', lineHeight: `${iconSize}px`, textAlign: 'center' }}
      />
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
 * A drawn glyph as a picture of one pixel per device pixel, its corner put on the device
 * pixel nearest to where a centred box would start. The still copies this very picture,
 * so the two are the same pixel for pixel.
 */
function DrawnMarker({ position, index, glyph, side, ratio }: DrawnMarkerProps) {
  const logicalSide = side / ratio;
  const snapped = (value: string | number) => `round(nearest, ${edge(value, logicalSide / 2)}, ${1 / ratio}px)`;
  return (
    <div
      data-marker={index}
      data-glyph={glyph.kind === 'tracking' ? glyph.name : glyph.kind}
      style={{
        position: 'absolute',
        top: snapped(position.top),
        left: snapped(position.left),
        width: `${logicalSide}px`,
        height: `${logicalSide}px`,
      }}
    >
      {typeof document !== 'undefined' && (
        <svg viewBox={`0 0 ${side} ${side}`} width="100%" height="100%" style={{ display: 'block' }} aria-hidden="true">
          <image
            data-drawn-glyph=""
            href={drawnGlyphImage(glyph, side)}
            width={side}
            height={side}
            style={{ imageRendering: 'pixelated' }}
          />
        </svg>
      )}
    </div>
  );
}

/**
 * At a fractional device-pixel ratio the engine may place a picture on whole logical
 * pixels and resample it, so the drawn glyphs are drawn as vectors there instead: the
 * tracking glyphs in their exact box, a tag of whole-device-pixel cells in a box snapped
 * to the device pixel grid, kept sharp by crisp edges.
 */
function VectorMarker({ position, index, name, size, color, ratio }: TrackingIconProps & { name: 'square' | 'round' | 'tag'; size: number; color: string; ratio: number }) {
  const side = name === 'tag' ? (tagCellPixels(size, ratio) * tagSide) / ratio : size;
  const place = (value: string | number) =>
    name === 'tag' ? `round(nearest, ${edge(value, side / 2)}, ${1 / ratio}px)` : edge(value, side / 2);
  return (
    <div
      data-marker={index}
      data-glyph={name}
      style={{ position: 'absolute', top: place(position.top), left: place(position.left), width: `${side}px`, height: `${side}px` }}
    >
      {name === 'square' && <IconTrackingSquare width={side} height={side} />}
      {name === 'round' && <IconTrackingRound width={side} height={side} />}
      {name === 'tag' && <TagGlyph id={index} size={side} color={color} />}
    </div>
  );
}
