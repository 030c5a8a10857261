import { darkColors, useQuilloraState } from '../state';
import { useState } from 'preact/hooks';
import { useKeyCommands } from '../controls/commands';
import { CustomGesturesDetector } from '../controls/CustomGesturesDetector';
import { useModal } from '../controls/useModal';
import { ScreenSettingsBottomSheet } from '../settings/ScreenSettingsBottomSheet';
import { PatternRenderer } from './Background';
import { EndlessScrollSurface, readWindowSize } from './EndlessScrollSurface';
import { layoutPositions } from './layouts';
import { fill } from './styles';
import { TrackingIcon } from './TrackingIcon';

/** The whole-window reference plate and everything that floats over it. */
export function MainScreen() {
  const { markersPattern, infiniteScroll, infiniteScrollHorizontal, cachedScreenUri } = useQuilloraState();
  const live = cachedScreenUri === null || infiniteScroll || infiniteScrollHorizontal;
  // Read once: the endless-scroll geometry does not follow later resizes.
  const [windowSize] = useState(readWindowSize);
  const scrollAxis = infiniteScroll ? 'vertical' : infiniteScrollHorizontal ? 'horizontal' : null;
  const { bottomSheetModalRef, toggleModal, closeModal, handleModalChange } = useModal(false);
  useKeyCommands({ toggleModal });

  return (
    <CustomGesturesDetector swipeEnabled onSwipeUp={toggleModal}>
      <div data-testid="screen" style={{ ...fill, backgroundColor: darkColors.black }}>
        {live ? (
          <div data-testid="capture" style={fill}>
            <div style={fill}>
              <PatternRenderer />
            </div>
            <div data-testid="tracking-layer" style={{ ...fill, overflow: 'hidden' }}>
              {scrollAxis ? (
                <EndlessScrollSurface
                  key={scrollAxis}
                  axis={scrollAxis}
                  entries={layoutPositions(markersPattern)}
                  {...windowSize}
                />
              ) : (
                layoutPositions(markersPattern).map((position, index) => (
                  <TrackingIcon key={index} position={position} index={index} />
                ))
              )}
            </div>
          </div>
        ) : (
          <img
            data-testid="still"
            alt=""
            src={cachedScreenUri}
            style={{ ...fill, objectFit: 'cover', objectPosition: 'center' }}
          />
        )}
        <ScreenSettingsBottomSheet
          toggleModal={toggleModal}
          closeModal={closeModal}
          bottomSheetModalRef={bottomSheetModalRef}
          onModalChange={handleModalChange}
        />
      </div>
    </CustomGesturesDetector>
  );
}
