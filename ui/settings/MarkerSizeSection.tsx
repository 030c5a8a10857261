import { tagCellPixels, tagMinCellPixels, tagSide } from '../artwork/tag';
import { Slider } from '../kit/Slider';
import { useDevicePixelRatio } from '../kit/useDevicePixelRatio';
import { markerSize } from '../plate/values';
import { setQuilloraState, useQuilloraState } from '../state';
import { useObservable, type Settable } from '../state/observable';
import { useScreenSize } from '../state/screenSize';
import { markerSizeMmText, tagMmText } from '../units/realSize';
import { markerSizeName, markerSizeText } from './controlNames';
import { Section } from './Section';
import { note, sliderHeight, spreadRow } from './styles';

/** The tag's cell size at the current marker size (and in millimetres), and a warning when trackers may miss it. */
function TagCellNote({ cell, mmPerDevicePx }: { cell: number; mmPerDevicePx: number | null }) {
  return (
    <div data-testid="tag-cell-note" style={note}>
      <div>Tag cells: {cell} px</div>
      {/* The quiet zone, one light cell all round, is no part of the size pose estimation takes. */}
      {mmPerDevicePx !== null && <div data-testid="tag-mm">{tagMmText(cell, tagSide - 2, mmPerDevicePx)}</div>}
      {cell < tagMinCellPixels && (
        <div role="alert" style={{ color: '#ffb347', marginTop: '4px' }}>
          Cells under {tagMinCellPixels} px may not be detected: choose a larger marker size.
        </div>
      )}
    </div>
  );
}

/**
 * The markers' size. The slider stands where it was last moved in this opening of the sheet
 * (`sizeSlider`), starting at the default size at every opening whatever size is shown;
 * beneath it the size in millimetres where the screen's size is known.
 */
export function MarkerSizeSection({ sizeSlider }: { sizeSlider: Settable<number> }) {
  const size = useObservable(sizeSlider);
  const { iconName, iconSize } = useQuilloraState();
  const ratio = useDevicePixelRatio();
  const { mmPerDevicePx } = useScreenSize();
  return (
    <Section title="Marker Size" gapBelow={false}>
      <div style={spreadRow}>
        <Slider
          value={size}
          minimumValue={markerSize.min}
          maximumValue={markerSize.max}
          label={markerSizeName}
          valueText={markerSizeText(size)}
          testId="marker-size"
          style={{ width: '95%', height: sliderHeight }}
          onValueChange={(value) => {
            sizeSlider.set(value);
            setQuilloraState({ iconSize: value });
          }}
        />
      </div>
      {mmPerDevicePx !== null && (
        <div data-testid="marker-size-mm" style={note}>
          {markerSizeMmText(iconSize, ratio, mmPerDevicePx)}
        </div>
      )}
      {iconName === 'tag' && <TagCellNote cell={tagCellPixels(iconSize, ratio)} mmPerDevicePx={mmPerDevicePx} />}
    </Section>
  );
}
