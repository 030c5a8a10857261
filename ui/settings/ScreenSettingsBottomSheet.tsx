import type { RefObject } from 'preact';
import { BottomSheet, type BottomSheetHandle } from '../kit/BottomSheet';
import { optionsDialogName } from './controlNames';
import { ModalOptions } from './ModalOptions';
import type { ShownStill } from './SavePlate';

export interface ScreenSettingsBottomSheetProps {
  closeModal: () => void;
  bottomSheetModalRef: RefObject<BottomSheetHandle | null>;
  onModalChange: (index: number) => void;
  /** The screen and controls the open sheet covers; inert while it is open. */
  underneath?: RefObject<HTMLElement | null>;
  /** The plate exactly as the screen shows it, for the sheet's "Save PNG". */
  shownStill?: ShownStill;
}

/** Above the on-screen controls (1000), beneath the help dialog. */
export const settingsSheetZIndex = 2000;

/** The settings sheet: a fresh options panel each time it opens. */
export function ScreenSettingsBottomSheet({ closeModal, bottomSheetModalRef, onModalChange, underneath, shownStill }: ScreenSettingsBottomSheetProps) {
  return (
    <BottomSheet
      sheetRef={bottomSheetModalRef}
      onChange={onModalChange}
      zIndex={settingsSheetZIndex}
      label={optionsDialogName}
      underneath={underneath}
    >
      <ModalOptions closeModal={closeModal} shownStill={shownStill} />
    </BottomSheet>
  );
}
