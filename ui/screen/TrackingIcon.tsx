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
  if (iconName === 'tag') return <TagMarker position={position} index={index} size={iconSize} color={iconColor} />;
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
      <MarkerGlyph name={iconName} size={iconSize} color={iconColor} />
    </div>
  );
}

/** The tracking ids are tested first: the icon font has a "square" glyph of its own. */
function MarkerGlyph({ name, size, color }: { name: string; size: number; color: string }) {
  if (name === 'square') return <IconTrackingSquare width={size} height={size} />;
  if (name === 'round') return <IconTrackingRound width={size} height={size} />;
  return (
    <Icon
      name={name}
      size={size}
      color={color}
      style={{ display: 'block', width: '100%', height: '100%', lineHeight: `${size}px`, textAlign: 'center' }}
    />
  );
}

/**
 * An AprilTag whose id is the marker's index: the largest tag of whole-device-pixel cells
 * that fits the marker box, its corner put on the device pixel nearest to where a centred
 * tag would start, so every cell edge is sharp. The box is the tag itself.
 */
function TagMarker({ position, index, size, color }: TrackingIconProps & { size: number; color: string }) {
  const ratio = useDevicePixelRatio();
  const side = (tagCellPixels(size, ratio) * tagSide) / ratio;
  const snapped = (value: string | number) => `round(nearest, ${edge(value, side / 2)}, ${1 / ratio}px)`;
  return (
    <div
      data-marker={index}
      data-glyph="tag"
      style={{ position: 'absolute', top: snapped(position.top), left: snapped(position.left), width: `${side}px`, height: `${side}px` }}
    >
      <TagGlyph id={index} size={side} color={color} />
    </div>
  );
}
