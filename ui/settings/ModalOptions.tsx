import type { JSX } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { sheetScrollAttribute } from '../kit/BottomSheet';
import { Icon } from '../kit/Icon';
import { Pressable } from '../kit/Pressable';
import { touchTargetSize } from '../kit/touchTarget';
import { defaultPlate } from '../plate/plateRecord';
import { darkColors, setQuilloraState } from '../state';
import { createObservable } from '../state/observable';
import { BackgroundSection } from './BackgroundSection';
import { ColorPicker } from './ColorPicker';
import { closeOptionsName, type ColourRow } from './controlNames';
import { MarkerColourSection } from './MarkerColourSection';
import { MarkerSizeSection } from './MarkerSizeSection';
import { MarkerTypeSection } from './MarkerTypeSection';
import { PatternSelection } from './PatternSelection';
import { ResetSection } from './ResetSection';
import { SavePlateSection, type ShownStill } from './SavePlate';
import { ScreenSizeSection } from './ScreenSizeSection';
import { ScrollSection } from './ScrollSection';
import { SetControlSection } from './SetControl';
import { systemFont, touch } from './styles';

export interface ModalOptionsProps {
  closeModal: () => void;
  /** The plate exactly as the screen shows it, for "Save PNG"; without it the button is not offered. */
  shownStill?: ShownStill;
}

type PickerTarget = 'background' | 'icon';

const closePlace: JSX.CSSProperties = { position: 'absolute', top: '-2px', right: '4px', zIndex: 1 };
/** The glyph where it is on the desktop, in a fingertip's box around it. */
const closeTouchPad = (touchTargetSize - 30) / 2;
const closeTouchPlace: JSX.CSSProperties = { ...closePlace, top: `${-2 - closeTouchPad}px`, right: 0, padding: `${closeTouchPad}px` };

/**
 * The options: every section of the sheet, each writing its settings to the store at once
 * (and clearing the still), or the colour picker in their place. What the sheet keeps of its
 * own (the size slider's position, the picker's target and the colours it was last given)
 * lives only as long as the sheet is open.
 */
export function ModalOptions({ closeModal, shownStill }: ModalOptionsProps) {
  const [sizeSlider] = useState(() => createObservable<number>(defaultPlate.iconSize));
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
      <ScrollSection />
      <BackgroundSection onCustom={() => openPicker('background')} />
      <MarkerColourSection onCustom={() => openPicker('icon')} />
      <MarkerTypeSection />
      <MarkerSizeSection sizeSlider={sizeSlider} />
      <PatternSelection />
      <ScreenSizeSection />
      {shownStill && <SavePlateSection shownStill={shownStill} />}
      <SetControlSection />
      <ResetSection sizeSlider={sizeSlider} />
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
