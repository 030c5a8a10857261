import type { RefObject } from 'preact';
import { useCallback, useRef, useState } from 'preact/hooks';
import type { BottomSheetHandle } from '../kit/BottomSheet';

export interface ModalController {
  bottomSheetModalRef: RefObject<BottomSheetHandle | null>;
  showInfoText: boolean;
  isModalOpen: boolean;
  toggleModal: () => void;
  closeModal: () => void;
  handleModalChange: (index: number) => void;
}

/**
 * The main screen's control of the settings sheet. Open/closed follows what the sheet
 * reports when it comes to rest, not what was last asked of it; toggling is refused while
 * the screen is locked, closing never is.
 */
export function useModal(isLocked: boolean): ModalController {
  const bottomSheetModalRef = useRef<BottomSheetHandle | null>(null);
  const [isModalOpen, setModalOpen] = useState(false);
  const openRef = useRef(false);
  const lockedRef = useRef(isLocked);
  lockedRef.current = isLocked;

  // Stable actions: the key listener and the gesture area keep them across renders.
  const toggleModal = useCallback(() => {
    if (lockedRef.current) return;
    const sheet = bottomSheetModalRef.current;
    if (openRef.current) sheet?.close();
    else sheet?.present();
  }, []);

  const closeModal = useCallback(() => bottomSheetModalRef.current?.close(), []);

  const handleModalChange = useCallback((index: number) => {
    openRef.current = index !== -1;
    setModalOpen(index !== -1);
  }, []);

  return { bottomSheetModalRef, showInfoText: !isModalOpen, isModalOpen, toggleModal, closeModal, handleModalChange };
}
