import { IconTrackingRound, IconTrackingSquare } from '../artwork/Glyph';
import { Icon } from '../kit/Icon';
import { useQuilloraState } from '../state';
import { cssLength, type MarkerPosition } from './layouts';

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
