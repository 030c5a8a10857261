import type { JSX } from 'preact';
import { IconCheckerboard, IconGrid, IconStMap, type GlyphBoxProps } from '../artwork/Glyph';
import { Pressable } from '../kit/Pressable';
import { Slider } from '../kit/Slider';
import { touchTargetSize } from '../kit/touchTarget';
import { useWindowDeviceSize } from '../kit/useDevicePixelRatio';
import { checkerboardLayout, checkerboardSummary, labelledCharts, type ChartId } from '../plate/charts';
import { formatKeyStops, shownKeyColour, snapKeyStops } from '../plate/keyColour';
import { keyBrightness } from '../plate/values';
import { darkColors, setQuilloraState, useQuilloraState } from '../state';
import { useScreenSize } from '../state/screenSize';
import { checkerboardMmText } from '../units/realSize';
import { Section } from './Section';
import { note, sliderHeight, touch } from './styles';
import { ColourText, SwatchRow } from './SwatchRow';

const chartPreviewSize = touch ? touchTargetSize - 2 : 40;

const stopsText = (stops: number) => `${formatKeyStops(stops)} ${stops === -1 ? 'stop' : 'stops'}`;

/** Dims the key in thirds of a stop, down to −3; the markers keep their colour. */
function KeyBrightnessRow({ stops }: { stops: number }) {
  const text = stopsText(stops);
  return (
    <div style={{ display: 'flex', flexWrap: touch ? 'wrap' : 'nowrap', alignItems: 'center', gap: '0 16px', padding: '0 20px' }}>
      <span style={{ flexGrow: touch ? 1 : 0, fontSize: '14px', fontWeight: 600, color: darkColors.accent, whiteSpace: 'nowrap' }}>Key brightness</span>
      <Slider
        value={stops}
        minimumValue={keyBrightness.min}
        maximumValue={keyBrightness.max}
        step={1 / keyBrightness.stepsPerUnit}
        label="Key brightness"
        valueText={text}
        testId="key-brightness"
        // Under a finger the slider takes a line of its own, beneath its label and value.
        style={touch ? { flex: '1 0 100%', order: 1, height: sliderHeight } : { flex: 1 }}
        onValueChange={(value) => setQuilloraState({ keyBrightness: snapKeyStops(value) })}
      />
      <span data-testid="key-brightness-value" style={{ minWidth: '72px', fontSize: '14px', color: darkColors.text, textAlign: 'right' }}>
        {text}
      </span>
    </div>
  );
}

const chartPreviews: Record<ChartId, (box: Required<GlyphBoxProps>) => JSX.Element> = {
  checkerboard: IconCheckerboard,
  grid: IconGrid,
  stmap: IconStMap,
};

/** Calibration charts in place of the colour; a colour swatch clears them again. */
function ChartRow() {
  const { backgroundPattern } = useQuilloraState();
  return (
    <>
      <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '10px 20px', padding: '10px 20px' }}>
        <span style={{ fontSize: '14px', fontWeight: 600, color: darkColors.accent }}>Test plates</span>
        {labelledCharts.map(({ id, label }) => {
          const Preview = chartPreviews[id];
          return (
            <Pressable
              key={id}
              dim
              label={`Test plate: ${label}`}
              testId={`chart-${id}`}
              onPress={() => setQuilloraState({ backgroundPattern: id })}
              style={{ border: `1px solid ${darkColors.secondary}`, borderRadius: '4px', overflow: 'hidden' }}
            >
              <Preview width={chartPreviewSize} height={chartPreviewSize} />
            </Pressable>
          );
        })}
      </div>
      {backgroundPattern === 'checkerboard' && <CheckerboardNote />}
    </>
  );
}

/** The checkerboard's summary, with its square in millimetres when the screen's size is known. */
function CheckerboardText({ summary, cell }: { summary: string; cell: number }) {
  const { mmPerDevicePx } = useScreenSize();
  return <>{mmPerDevicePx === null ? summary : checkerboardMmText(summary, cell, mmPerDevicePx)}</>;
}

/** Inner corners and cell size of the board in the window's present size. */
function CheckerboardNote() {
  const [width, height] = useWindowDeviceSize();
  const board = checkerboardLayout(width, height);
  return (
    <div data-testid="checkerboard-note" style={note}>
      {board ? <CheckerboardText summary={checkerboardSummary(board)} cell={board.cell} /> : 'The window is too small for a checkerboard.'}
    </div>
  );
}

/** The key: a colour of the row or the picker's (`onCustom`), its brightness, or a chart in its place. */
export function BackgroundSection({ onCustom }: { onCustom: () => void }) {
  const { backgroundColor, keyBrightness: stops } = useQuilloraState();
  return (
    <Section title="Background" gapBelow aside={<ColourText colour={shownKeyColour(backgroundColor, stops)} testId="background-hex" />}>
      <SwatchRow name="background" onColor={(c) => setQuilloraState({ backgroundColor: c, backgroundPattern: null })} onCustom={onCustom} />
      <KeyBrightnessRow stops={stops} />
      <ChartRow />
    </Section>
  );
}
