import type { ComponentChildren, JSX } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { IconCheckerboard, IconGrid, IconStMap, IconTrackingRound, IconTrackingSquare, TagGlyph, type GlyphBoxProps } from '../artwork/Glyph';
import { tagCellPixels, tagMinCellPixels } from '../artwork/tag';
import { colorWheelUrl } from '../artwork/colorWheel';
import { sheetScrollAttribute } from '../kit/BottomSheet';
import { Icon } from '../kit/Icon';
import { Pressable } from '../kit/Pressable';
import { Slider } from '../kit/Slider';
import { Switch } from '../kit/Switch';
import { touchTargetSize } from '../kit/touchTarget';
import { markerTypes, type MarkerType } from '../plate/markerTypes';
import { formatKeyStops, keyStopsMin, keyStopsPerStop, shownKeyColour, snapKeyStops } from '../plate/keyColour';
import { plateOf, scrollFields, scrollOf } from '../plate/plateRecord';
import { colors, darkColors, isMobileWeb, quilloraInitialState, setQuilloraState, useQuilloraState } from '../state';
import { checkerboardLayout, checkerboardSummary, labelledCharts, type ChartId } from '../plate/charts';
import { useDevicePixelRatio, useWindowDeviceSize } from '../kit/useDevicePixelRatio';
import { ColorPicker } from './ColorPicker';
import {
  closeOptionsName, markerSizeName, markerSizeText, markerTypeName, scrollSwitchNames, swatchName, type ColourRow,
} from './controlNames';
import { parseHex, rgbToHex } from './colour';
import { PatternSelection } from './PatternSelection';
import { CheckerboardText, MarkerSizeMm, ScreenSizeSection, TagMm } from './RealSize';
import { SavePlateSection, type ShownStill } from './SavePlate';
import { SetControlSection } from './SetControl';
import { modalTitle, spreadRow, systemFont } from './styles';

export interface ModalOptionsProps {
  closeModal: () => void;
  /** The plate exactly as the screen shows it, for "Save PNG"; without it the button is not offered. */
  shownStill?: ShownStill;
}

type PickerTarget = 'background' | 'icon';

/**
 * On a phone or tablet every control is at least a fingertip's 44 × 44 and the rows wrap to
 * the width of the phone; a desktop window keeps the mouse-sized layout.
 */
const touch = isMobileWeb;

const swatchSize = touch ? touchTargetSize : 40;
const markerTypePadding = touch ? (touchTargetSize - 30) / 2 : 10;
const sliderHeight = touch ? `${touchTargetSize}px` : '40px';
const chartPreviewSize = touch ? touchTargetSize - 2 : 40;

/** Both colour rows, in order; the last opens the colour picker. */
export const swatchColors = [colors.green, colors.blue, colors.black, colors.grey, colors.white, 'custom'] as const;

function MarkerFace({ name }: { name: MarkerType }) {
  if (name === 'square') return <IconTrackingSquare width={30} height={30} />;
  if (name === 'round') return <IconTrackingRound width={30} height={30} />;
  if (name === 'tag') return <TagGlyph id={0} size={30} color="#000000" />;
  return <Icon name={name} size={30} color={darkColors.icon} style={{ display: 'block', lineHeight: '30px' }} />;
}

function Section({ title, gapBelow, aside, children }: { title: string; gapBelow: boolean; aside?: ComponentChildren; children: ComponentChildren }) {
  return (
    <div style={{ marginBottom: gapBelow ? '10px' : 0 }}>
      <div style={{ display: 'flex', alignItems: 'baseline', gap: '12px' }}>
        <div style={modalTitle}>{title}</div>
        {aside}
      </div>
      {children}
    </div>
  );
}

/** A colour as the compositor types it: "#" and six lower-case digits. */
function ColourText({ colour, testId }: { colour: string; testId: string }) {
  const rgb = parseHex(colour);
  return (
    <span data-testid={testId} style={{ fontSize: '13px', color: darkColors.text, fontVariantNumeric: 'tabular-nums', userSelect: 'text' }}>
      {rgb ? rgbToHex(rgb) : colour}
    </span>
  );
}

const stopsText = (stops: number) => `${formatKeyStops(stops)} ${stops === -1 ? 'stop' : 'stops'}`;

/** Dims the key in thirds of a stop, down to −3; the markers keep their colour. */
function KeyBrightnessRow({ stops }: { stops: number }) {
  const text = stopsText(stops);
  return (
    <div style={{ display: 'flex', flexWrap: touch ? 'wrap' : 'nowrap', alignItems: 'center', gap: '0 16px', padding: '0 20px' }}>
      <span style={{ flexGrow: touch ? 1 : 0, fontSize: '14px', fontWeight: 600, color: darkColors.accent, whiteSpace: 'nowrap' }}>Key brightness</span>
      <Slider
        value={stops}
        minimumValue={keyStopsMin}
        maximumValue={0}
        step={1 / keyStopsPerStop}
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

function SwatchRow({ name, onColor, onCustom }: { name: ColourRow; onColor: (c: string) => void; onCustom: () => void }) {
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

/** The tag's cell size at the current marker size, and a warning when trackers may miss it. */
function TagCellNote() {
  const { iconSize } = useQuilloraState();
  const ratio = useDevicePixelRatio();
  const cell = tagCellPixels(iconSize, ratio);
  return (
    <div data-testid="tag-cell-note" style={{ fontSize: '13px', color: darkColors.text, margin: '0 20px 10px' }}>
      <div>Tag cells: {cell} px</div>
      <TagMm />
      {cell < tagMinCellPixels && (
        <div role="alert" style={{ color: '#ffb347', marginTop: '4px' }}>
          Cells under {tagMinCellPixels} px may not be detected: choose a larger marker size.
        </div>
      )}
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

/** Inner corners and cell size of the board in the window's present size. */
function CheckerboardNote() {
  const [width, height] = useWindowDeviceSize();
  const board = checkerboardLayout(width, height);
  return (
    <div data-testid="checkerboard-note" style={{ fontSize: '13px', color: darkColors.text, margin: '0 20px 10px' }}>
      {board ? <CheckerboardText summary={checkerboardSummary(board)} cell={board.cell} /> : 'The window is too small for a checkerboard.'}
    </div>
  );
}

function SwitchHalf({ glyphs, label, name, value, onChange }: { glyphs: [string, string]; label: string; name: string; value: boolean; onChange: (v: boolean) => void }) {
  const accent = darkColors.accent;
  return (
    <div style={{ minWidth: '180px', flex: touch ? '1 1 180px' : undefined, display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: '16px' }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
        <Icon name={glyphs[0]} size={18} color={accent} />
        <Icon name={glyphs[1]} size={18} color={accent} />
        <span style={{ fontSize: '14px', fontWeight: 600, color: accent, marginLeft: '4px' }}>{label}</span>
      </div>
      <Switch value={value} onValueChange={onChange} label={name} testId={`switch-${label.toLowerCase()}`} touch={touch} />
    </div>
  );
}

const closePlace: JSX.CSSProperties = { position: 'absolute', top: '-2px', right: '4px', zIndex: 1 };
/** The glyph where it is on the desktop, in a fingertip's box around it. */
const closeTouchPad = (touchTargetSize - 30) / 2;
const closeTouchPlace: JSX.CSSProperties = { ...closePlace, top: `${-2 - closeTouchPad}px`, right: 0, padding: `${closeTouchPad}px` };

/**
 * Every screen setting, each written to the store at once (and clearing the still). Its
 * local state (slider position, colour-picker target and remembered colours) lives only as
 * long as the sheet is open.
 */
export function ModalOptions({ closeModal, shownStill }: ModalOptionsProps) {
  const state = useQuilloraState();
  const { iconName, backgroundColor, keyBrightness, iconColor } = state;
  const scroll = scrollOf(state);
  const [markerSize, setMarkerSize] = useState(50);
  const [pickerTarget, setPickerTarget] = useState<PickerTarget | null>(null);
  const [pickerColor, setPickerColor] = useState('#ffffff');
  const [customBackgroundColor, setCustomBackgroundColor] = useState('#ffffff');
  const [customIconColor, setCustomIconColor] = useState('#ffffff');

  // Back from the picker, the focus returns to the "custom" swatch that opened it, as the
  // options reappear (a frame later it would undo a click made meanwhile).
  const panel = useRef<HTMLDivElement>(null);
  const confirmedFrom = useRef<ColourRow | null>(null);
  useLayoutEffect(() => {
    if (pickerTarget !== null || confirmedFrom.current === null) return;
    panel.current?.querySelector<HTMLElement>(`[data-testid="${confirmedFrom.current}-custom"]`)?.focus();
    confirmedFrom.current = null;
  }, [pickerTarget]);

  const openPicker = (target: PickerTarget) => {
    setPickerTarget(target);
    setPickerColor(target === 'background' ? customBackgroundColor : customIconColor);
  };
  const applyCustom = (target: PickerTarget, c: string) => {
    if (target === 'background') {
      setQuilloraState({ backgroundColor: c });
      setCustomBackgroundColor(c);
    } else {
      setQuilloraState({ iconColor: c });
      setCustomIconColor(c);
    }
  };

  const optionList = (
    <>
      <Section title="Infinite Scroll" gapBelow>
        <div style={{ display: 'flex', flexWrap: touch ? 'wrap' : 'nowrap', alignItems: 'center', justifyContent: 'flex-start', gap: '0 30px', padding: '10px 20px' }}>
          <SwitchHalf
            glyphs={['arrow-up', 'arrow-down']}
            label="Vertical"
            name={scrollSwitchNames.vertical}
            value={scroll === 'vertical'}
            onChange={(on) => setQuilloraState(scrollFields(on ? 'vertical' : 'none'))}
          />
          <SwitchHalf
            glyphs={['arrow-back', 'arrow-forward']}
            label="Horizontal"
            name={scrollSwitchNames.horizontal}
            value={scroll === 'horizontal'}
            onChange={(on) => setQuilloraState(scrollFields(on ? 'horizontal' : 'none'))}
          />
        </div>
      </Section>
      <Section title="Background" gapBelow aside={<ColourText colour={shownKeyColour(backgroundColor, keyBrightness)} testId="background-hex" />}>
        <SwatchRow
          name="background"
          onColor={(c) => setQuilloraState({ backgroundColor: c, backgroundPattern: null })}
          onCustom={() => openPicker('background')}
        />
        <KeyBrightnessRow stops={keyBrightness} />
        <ChartRow />
      </Section>
      <Section title="Marker Color" gapBelow aside={<ColourText colour={iconColor} testId="marker-hex" />}>
        <SwatchRow
          name="marker"
          onColor={(c) => setQuilloraState({ iconColor: c })}
          onCustom={() => openPicker('icon')}
        />
      </Section>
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
      <Section title="Marker Size" gapBelow={false}>
        <div style={spreadRow}>
          <Slider
            value={markerSize}
            minimumValue={10}
            maximumValue={100}
            label={markerSizeName}
            valueText={markerSizeText(markerSize)}
            testId="marker-size"
            style={{ width: '95%', height: sliderHeight }}
            onValueChange={(size) => {
              setMarkerSize(size);
              setQuilloraState({ iconSize: size });
            }}
          />
        </div>
        <MarkerSizeMm />
        {iconName === 'tag' && <TagCellNote />}
      </Section>
      <PatternSelection />
      <ScreenSizeSection />
      {shownStill && <SavePlateSection shownStill={shownStill} />}
      <SetControlSection />
      <div style={{ display: 'flex', justifyContent: 'center', padding: '20px 0 10px' }}>
        <Pressable
          dim
          label="Reset to defaults"
          testId="reset-defaults"
          onPress={() => {
            setMarkerSize(quilloraInitialState.iconSize);
            setQuilloraState({ ...plateOf(quilloraInitialState) });
          }}
          style={{
            padding: '10px 20px',
            minHeight: touch ? `${touchTargetSize}px` : undefined,
            borderRadius: '10px',
            border: `1px solid ${darkColors.accent}`,
            color: darkColors.accent,
            fontSize: '14px',
            fontWeight: 600,
          }}
        >
          Reset to defaults
        </Pressable>
      </div>
    </>
  );

  return (
    <div
      ref={panel}
      data-testid="modal-options"
      style={{
        position: 'relative',
        height: '100%',
        boxSizing: 'border-box',
        padding: '30px 0',
        background: darkColors.primary,
        fontFamily: systemFont,
      }}
    >
      {/* First in the Tab order, as it is first at the top of the panel. */}
      <Pressable
        dim
        label={closeOptionsName}
        testId="close-options"
        onPress={closeModal}
        style={touch ? closeTouchPlace : closePlace}
      >
        <Icon name="close" size={30} color={darkColors.accent} style={{ display: 'block', lineHeight: '30px' }} />
      </Pressable>
      <div
        {...{ [sheetScrollAttribute]: '' }}
        style={{
          height: '100%',
          overflowY: 'auto',
          scrollbarWidth: 'thin',
          scrollbarColor: `${darkColors.accent} ${darkColors.primary}`,
          // Under a finger the sheet scrolls the panel itself (and moves down only once the
          // panel is back at its top); the engine's own panning would scroll it twice.
          touchAction: 'none',
        }}
      >
        <div style={{ padding: '0 16px', minHeight: '100%', boxSizing: 'border-box' }}>
          {pickerTarget === null ? (
            optionList
          ) : (
            <ColorPicker
              key={pickerTarget}
              color={pickerColor}
              onPick={(c) => {
                applyCustom(pickerTarget, c);
                setPickerColor(c);
              }}
              onConfirm={(c) => {
                applyCustom(pickerTarget, c);
                confirmedFrom.current = pickerTarget === 'background' ? 'background' : 'marker';
                setPickerTarget(null);
              }}
            />
          )}
        </div>
      </div>
    </div>
  );
}
