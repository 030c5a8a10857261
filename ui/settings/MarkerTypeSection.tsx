import { TagGlyph, IconTrackingRound, IconTrackingSquare } from '../artwork/Glyph';
import { Icon } from '../kit/Icon';
import { Pressable } from '../kit/Pressable';
import { touchTargetSize } from '../kit/touchTarget';
import { markerTypes, type MarkerType } from '../plate/markerTypes';
import { darkColors, setQuilloraState } from '../state';
import { markerTypeName } from './controlNames';
import { Section } from './Section';
import { spreadRow, touch } from './styles';

const markerTypePadding = touch ? (touchTargetSize - 30) / 2 : 10;

function MarkerFace({ name }: { name: MarkerType }) {
  if (name === 'square') return <IconTrackingSquare width={30} height={30} />;
  if (name === 'round') return <IconTrackingRound width={30} height={30} />;
  if (name === 'tag') return <TagGlyph id={0} size={30} color="#000000" />;
  return <Icon name={name} size={30} color={darkColors.icon} style={{ display: 'block', lineHeight: '30px' }} />;
}

/** The markers' glyph, one button per type. */
export function MarkerTypeSection() {
  return (
    <Section title="Marker Type" gapBelow={false}>
      <div style={spreadRow}>
        {markerTypes.map((name) => (
          <Pressable
            key={name}
            dim
            label={markerTypeName(name)}
            testId={`type-${name}`}
            onPress={() => setQuilloraState({ iconName: name })}
            style={{ padding: `${markerTypePadding}px` }}
          >
            <MarkerFace name={name} />
          </Pressable>
        ))}
      </div>
    </Section>
  );
}
