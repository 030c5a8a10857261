import { useState } from 'preact/hooks';
import { Pressable } from '../kit/Pressable';
import { Slider } from '../kit/Slider';
import { insetPixels, placedLayout, type MarkerArea } from '../plate/layouts';
import type { Distance } from '../plate/distance';
import { markerInset } from '../plate/values';
import { darkColors, setQuilloraState, useQuilloraState } from '../state';
import { useScreenSize } from '../state/screenSize';
import { layoutSpacingMm, layoutSpacingText, screenSizeText } from '../units/realSize';
import { Switch } from '../kit/Switch';
import { hasRecordingHost, useRecordSetting } from '../record/recordSetting';
import { Ruler } from './Ruler';
import { modalTitle, note, sliderHeight, textButton, touch } from './styles';

/** What the sheet says where the screen's size is not known. */
export const unknownSizeText = 'screen size unknown: measure once';

/** The window the markers are drawn in, as the screen places them. */
function useMarkerArea(mmPerDevicePx: number | null): MarkerArea {
  return { ...useQuilloraState().view, mmPerDevicePx };
}

/** A coordinate as a percentage of a side `length` long. */
const percentOf = (value: string | number, length: number) => (typeof value === 'number' ? (value / length) * 100 : parseFloat(value));

/** How the markers of the chosen layout are spaced on this window, in millimetres. */
function LayoutSpacing({ mmPerDevicePx }: { mmPerDevicePx: number }) {
  const { markersPattern, markerInset: inset, iconSize } = useQuilloraState();
  const area = useMarkerArea(mmPerDevicePx);
  const centres = placedLayout(markersPattern, inset, iconSize, area).map(({ top, left }) => ({
    top: percentOf(top, area.height),
    left: percentOf(left, area.width),
  }));
  const device = { width: area.width * area.ratio, height: area.height * area.ratio };
  const spacing = layoutSpacingMm(centres, device, mmPerDevicePx);
  if (spacing === null) return null;
  return <div data-testid="layout-spacing">{layoutSpacingText(spacing)}</div>;
}

/** Where a newly turned on inset starts: the outermost markers a twentieth of the shorter side in. */
const firstInset = '5%';

const tenths = (value: number) => Math.round(value * 10) / 10;

/** What the inset comes to here: its share of the shorter side and its millimetres, or why the layout's own places are drawn. */
function insetText(inset: Distance, pixels: number | null, area: MarkerArea): string {
  const asked = inset.replace('mm', ' mm');
  if (pixels === null) return `${asked}: ${unknownSizeText}; the layout's own places are drawn`;
  const percent = `${tenths((pixels / Math.min(area.width, area.height)) * 100)}% of the shorter side`;
  if (area.mmPerDevicePx === null) return percent;
  const mm = tenths(pixels * area.ratio * area.mmPerDevicePx);
  const held = inset.endsWith('mm') && mm < parseFloat(inset) ? ` (${asked} held to ${markerInset.percentMax}%)` : '';
  return `${percent} = ${mm} mm${held}`;
}

/**
 * The outermost markers' distance from the screen's edges, clear of bezels and the actor's
 * thumbs: off for the layout's own places, else a percentage of the shorter side (a value in
 * millimetres from elsewhere is shown as it comes to here).
 */
function MarkerInsetRow() {
  const { markerInset: inset } = useQuilloraState();
  const area = useMarkerArea(useScreenSize().mmPerDevicePx);
  const pixels = insetPixels(inset, area);
  const shorter = Math.min(area.width, area.height);
  const text = inset === null ? "the layout's own places" : insetText(inset, pixels, area);
  return (
    <>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: '16px', padding: '0 20px 10px' }}>
        <span style={{ fontSize: '14px', color: darkColors.text }}>Keep the outer markers off the edges</span>
        <Switch
          value={inset !== null}
          onValueChange={(on) => setQuilloraState({ markerInset: on ? firstInset : null })}
          label="Marker inset"
          testId="switch-marker-inset"
          touch={touch}
        />
      </div>
      <div style={{ padding: '0 20px' }}>
        {inset !== null && (
          <Slider
            value={pixels === null || !(shorter > 0) ? 0 : (pixels / shorter) * 100}
            minimumValue={0}
            maximumValue={markerInset.percentMax}
            step={0.5}
            label="Marker inset distance"
            valueText={text}
            testId="marker-inset"
            style={{ height: sliderHeight }}
            onValueChange={(percent) => setQuilloraState({ markerInset: `${tenths(percent)}%` })}
          />
        )}
        <div data-testid="marker-inset-value" style={{ ...note, margin: '0 0 10px' }}>
          Marker inset: {text}
        </div>
      </div>
    </>
  );
}

/** The screen's size as the program believes it, and the ruler to measure it. */
export function ScreenSizeSection() {
  const { screen, mmPerDevicePx, source } = useScreenSize();
  const [measuring, setMeasuring] = useState(false);
  return (
    <div style={{ marginBottom: '10px' }}>
      <div style={modalTitle}>Screen Size</div>
      <div style={{ ...note, display: 'flex', flexDirection: 'column', gap: '4px' }}>
        <div data-testid="screen-size">
          {mmPerDevicePx === null
            ? unknownSizeText
            : `${screenSizeText(screen.pixels, mmPerDevicePx)} (${source === 'measured' ? 'measured' : 'reported by the monitor'})`}
        </div>
        {mmPerDevicePx !== null && <LayoutSpacing mmPerDevicePx={mmPerDevicePx} />}
      </div>
      <MarkerInsetRow />
      {hasRecordingHost() && <ShotLogSwitch />}
      {measuring ? (
        <Ruler onDone={() => setMeasuring(false)} />
      ) : (
        <div style={{ padding: '0 20px' }}>
          <Pressable
            dim
            label="Measure the screen"
            testId="measure-screen"
            onPress={() => setMeasuring(true)}
            style={textButton}
          >
            Measure
          </Pressable>
        </div>
      )}
    </div>
  );
}

/** The host's shot log of what each plate showed, on unless turned off here. */
function ShotLogSwitch() {
  const [on, setOn] = useRecordSetting();
  return (
    <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: '16px', padding: '0 20px 10px' }}>
      <span style={{ fontSize: '14px', color: darkColors.text }}>Keep a log of every plate shown</span>
      <Switch value={on} onValueChange={setOn} label="Shot log" testId="switch-shot-log" touch={touch} />
    </div>
  );
}
