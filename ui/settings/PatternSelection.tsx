import type { FunctionComponent } from 'preact';
import {
  IconPattern1,
  IconPattern2,
  IconPattern3,
  IconPattern4,
  IconPattern5,
  IconLayoutNone,
  type GlyphBoxProps,
} from '../artwork/Glyph';
import { Pressable } from '../kit/Pressable';
import type { Plate } from '../plate/plateRecord';
import { darkColors, setQuilloraState } from '../state';
import { layoutName } from './controlNames';
import { modalTitle } from './styles';

const tiles: readonly { id: Plate['markersPattern']; Preview: FunctionComponent<GlyphBoxProps> }[] = [
  { id: 'pattern1', Preview: IconPattern1 },
  { id: 'pattern2', Preview: IconPattern2 },
  { id: 'pattern3', Preview: IconPattern3 },
  { id: 'pattern4', Preview: IconPattern4 },
  { id: 'pattern5', Preview: IconPattern5 },
  { id: 'none', Preview: IconLayoutNone },
];

/**
 * Marker layout tiles, from few markers to many, then none. A tile takes 24 % of the row
 * plus 8 of margin, so four share a line from 800 wide; the 160 px preview is neither
 * scaled nor clipped to the tile.
 */
export function PatternSelection() {
  return (
    <div>
      <div style={modalTitle}>Choose Pattern</div>
      <div style={{ display: 'flex', flexWrap: 'wrap', justifyContent: 'space-between', padding: '4px 0' }}>
        {tiles.map(({ id, Preview }) => (
          <Pressable
            key={id}
            dim
            label={layoutName(id)}
            testId={`tile-${id}`}
            onPress={() => setQuilloraState({ markersPattern: id })}
            style={{
              width: '24%',
              aspectRatio: '1',
              margin: '4px',
              boxSizing: 'border-box',
              flexShrink: 0,
              borderRadius: '10px',
              border: `1px solid ${darkColors.secondary}`,
              overflow: 'visible',
            }}
          >
            <div style={{ flexShrink: 0, width: '160px', height: '160px' }}>
              <Preview width={160} height={160} />
            </div>
          </Pressable>
        ))}
      </div>
    </div>
  );
}
