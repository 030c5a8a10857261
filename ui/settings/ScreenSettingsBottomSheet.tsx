import type { RefObject } from 'preact';
import { BottomSheet, type BottomSheetHandle } from '../kit/BottomSheet';
import { ModalOptions } from './ModalOptions';

export interface ScreenSettingsBottomSheetProps {
  toggleModal: () => void;
  closeModal: () => void;
  bottomSheetModalRef: RefObject<BottomSheetHandle | null>;
  onModalChange: (index: number) => void;
}

/** Above the on-screen controls (1000), beneath the help dialog. */
export const settingsSheetZIndex = 2000;

/** The settings sheet: a fresh options panel each time it opens. */
export function ScreenSettingsBottomSheet({ closeModal, bottomSheetModalRef, onModalChange }: ScreenSettingsBottomSheetProps) {
  return (
    <BottomSheet sheetRef={bottomSheetModalRef} onChange={onModalChange} zIndex={settingsSheetZIndex}>
      <ModalOptions closeModal={closeModal} />
    </BottomSheet>
  );
}
