import { useState } from 'preact/hooks';
import { Pressable } from '../kit/Pressable';
import { layoutPositions } from '../plate/layouts';
import { useWindowDeviceSize } from '../kit/useDevicePixelRatio';
import { darkColors, useQuilloraState } from '../state';
import { useScreenSize } from '../state/screenSize';
import { layoutSpacingMm, layoutSpacingText, screenSizeText } from '../units/realSize';
import { Switch } from '../kit/Switch';
import { hasRecordingHost, useRecordSetting } from '../record/recordSetting';
import { Ruler } from './Ruler';
import { modalTitle, note, textButton, touch } from './styles';

/** What the sheet says where the screen's size is not known. */
export const unknownSizeText = 'screen size unknown: measure once';

/** How the markers of the chosen layout are spaced on this window, in millimetres. */
function LayoutSpacing({ mmPerDevicePx }: { mmPerDevicePx: number }) {
  const { markersPattern } = useQuilloraState();
  const [width, height] = useWindowDeviceSize();
  const centres = layoutPositions(markersPattern).flatMap(({ top, left }) =>
    typeof top === 'string' && typeof left === 'string' ? [{ top: parseFloat(top), left: parseFloat(left) }] : [],
  );
  const spacing = layoutSpacingMm(centres, { width, height }, mmPerDevicePx);
  if (spacing === null) return null;
  return <div data-testid="layout-spacing">{layoutSpacingText(spacing)}</div>;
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
