import { colorWheelUrl } from '../artwork/colorWheel';
import { Pressable } from '../kit/Pressable';
import { touchTargetSize } from '../kit/touchTarget';
import { colors, darkColors } from '../state';
import { parseHex, rgbToHex } from './colour';
import { swatchName, type ColourRow } from './controlNames';
import { spreadRow, touch } from './styles';

const swatchSize = touch ? touchTargetSize : 40;

/** Both colour rows, in order; the last opens the colour picker. */
export const swatchColors = [colors.green, colors.blue, colors.black, colors.grey, colors.white, 'custom'] as const;

/** A colour row's swatches; `onCustom` opens the colour picker for the row. */
export function SwatchRow({ name, onColor, onCustom }: { name: ColourRow; onColor: (c: string) => void; onCustom: () => void }) {
  return (
    <div style={spreadRow}>
      {swatchColors.map((c) => (
        <Pressable
          key={c}
          dim
          label={swatchName(name, c)}
          testId={`${name}-${c}`}
          onPress={c === 'custom' ? onCustom : () => onColor(c)}
          style={{
            width: `${swatchSize}px`,
            height: `${swatchSize}px`,
            borderRadius: `${swatchSize / 2}px`,
            boxSizing: 'border-box',
            border: `1px solid ${darkColors.secondary}`,
            background: c === 'custom' ? 'transparent' : c,
          }}
        >
          {c === 'custom' && (
            <img src={colorWheelUrl} alt="" width={swatchSize} height={swatchSize} draggable={false} style={{ objectFit: 'contain' }} />
          )}
        </Pressable>
      ))}
    </div>
  );
}

/** A colour as the compositor types it: "#" and six lower-case digits. */
export function ColourText({ colour, testId }: { colour: string; testId: string }) {
  const rgb = parseHex(colour);
  return (
    <span data-testid={testId} style={{ fontSize: '13px', color: darkColors.text, fontVariantNumeric: 'tabular-nums', userSelect: 'text' }}>
      {rgb ? rgbToHex(rgb) : colour}
    </span>
  );
}
