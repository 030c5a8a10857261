import { useState } from 'preact/hooks';
import { tagCellPixels, tagSide } from '../artwork/tag';
import { Pressable } from '../kit/Pressable';
import { touchTargetSize } from '../kit/touchTarget';
import { layoutPositions } from '../plate/layouts';
import { useDevicePixelRatio, useWindowDeviceSize } from '../kit/useDevicePixelRatio';
import { darkColors, isMobileWeb, useQuilloraState } from '../state';
import { useScreenSize } from '../state/screenSize';
import {
  checkerboardMmText, layoutSpacingMm, layoutSpacingText, markerSizeMmText, screenSizeText, tagMmText,
} from '../units/realSize';
import { Switch } from '../kit/Switch';
import { hasRecordingHost, useRecordSetting } from '../record/recordSetting';
import { Ruler } from './Ruler';
import { modalTitle } from './styles';

/** What the sheet says where the screen's size is not known. */
export const unknownSizeText = 'screen size unknown: measure once';

const note = { fontSize: '13px', color: darkColors.text, margin: '0 20px 10px' } as const;

/** The marker box in millimetres beside its pixels, when the screen's size is known. */
export function MarkerSizeMm() {
  const { iconSize } = useQuilloraState();
  const ratio = useDevicePixelRatio();
  const { mmPerDevicePx } = useScreenSize();
  if (mmPerDevicePx === null) return null;
  return (
    <div data-testid="marker-size-mm" style={note}>
      {markerSizeMmText(iconSize, ratio, mmPerDevicePx)}
    </div>
  );
}

/** The checkerboard's summary, with its square in millimetres when the screen's size is known. */
export function CheckerboardText({ summary, cell }: { summary: string; cell: number }) {
  const { mmPerDevicePx } = useScreenSize();
  return <>{mmPerDevicePx === null ? summary : checkerboardMmText(summary, cell, mmPerDevicePx)}</>;
}

/** The tag's side and cell in millimetres, when the screen's size is known. */
export function TagMm() {
  const { iconSize } = useQuilloraState();
  const ratio = useDevicePixelRatio();
  const { mmPerDevicePx } = useScreenSize();
  if (mmPerDevicePx === null) return null;
  // The quiet zone, one light cell all round, is no part of the size pose estimation takes.
  return <div data-testid="tag-mm">{tagMmText(tagCellPixels(iconSize, ratio), tagSide - 2, mmPerDevicePx)}</div>;
}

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
            style={{ padding: '8px 16px', minHeight: isMobileWeb ? `${touchTargetSize}px` : undefined, borderRadius: '10px', border: `1px solid ${darkColors.accent}`, color: darkColors.accent, fontSize: '14px', fontWeight: 600 }}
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
      <Switch value={on} onValueChange={setOn} label="Shot log" testId="switch-shot-log" touch={isMobileWeb} />
    </div>
  );
}
