import { darkColors, quilloraState, useQuilloraState } from '../state';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useKeyCommands } from '../controls/commands';
import { CustomGesturesDetector } from '../controls/CustomGesturesDetector';
import { useModal } from '../controls/useModal';
import { useHostReport } from '../controls/hostReport';
import { useDrawnReport } from '../record/useDrawnReport';
import { useFieldReport, type BareField } from '../controls/fieldReport';
import { useFullscreen } from '../controls/useFullscreen';
import { useLockScreen } from '../controls/useLockScreen';
import { usePlateInUse } from '../controls/plateInUse';
import { useWakeLock } from '../controls/useWakeLock';
import { setControl } from '../controls/setControl';
import { InfoModal } from '../settings/HelpDialog';
import { WebControls } from '../settings/WebControls';
import { ScreenSettingsBottomSheet } from '../settings/ScreenSettingsBottomSheet';
import { Background } from './Background';
import { settledCaptureDelayMs, shownStill, useScreenCapture } from './captureStill';
import { InfoText } from './InfoText';
import { LockMessage } from './LockMessage';
import { LockOverlay } from './LockOverlay';
import { Still } from './Still';
import { followView, readView } from './viewSize';
import { EndlessScrollSurface, readWindowSize } from './EndlessScrollSurface';
import { layoutPositions, placedLayout } from '../plate/layouts';
import { isChart } from '../plate/charts';
import { scrollOf } from '../plate/plateRecord';
import { useScreenSize } from '../state/screenSize';
import { startsTakingStill } from '../state/startup';
import { fill } from '../plate/styles';
import { TrackingIcon } from './TrackingIcon';
import { useHiddenScrollbars } from './useHiddenScrollbars';
import { afterFrame } from '../kit/afterFrame';

/** The whole-window reference plate and everything that floats over it. */
export function MainScreen() {
  const state = useQuilloraState();
  const { markersPattern, markerInset, cachedStill, backgroundPattern } = state;
  const { mmPerDevicePx } = useScreenSize();
  // The view and size are read only for an inset: without one, the layout's percentages follow
  // any size. Until the screen first follows the view (after the first frame), the window itself.
  const positions =
    markerInset === null
      ? layoutPositions(markersPattern)
      : placedLayout(markersPattern, markerInset, state.iconSize, {
          ...(state.view.width > 0 || typeof window === 'undefined' ? state.view : readView(window)),
          mmPerDevicePx,
        });
  const scroll = scrollOf(state);
  const scrolling = scroll !== 'none';
  const live = cachedStill === null || scrolling;
  // Read once: the endless-scroll geometry does not follow later resizes.
  const [windowSize] = useState(readWindowSize);
  const scrollAxis = scrolling ? scroll : null;
  const { isFullscreen, toggleFullscreen, enterFullscreen } = useFullscreen();
  const { isLocked, lockMessage, lockMessageColor, showLockMessage, toggleLock } = useLockScreen(enterFullscreen);
  const { bottomSheetModalRef, showInfoText, isModalOpen, toggleModal, closeModal, handleModalChange } = useModal(isLocked);
  // A plate being filmed must not dim or sleep.
  useWakeLock(isFullscreen || isLocked);
  usePlateInUse(isFullscreen || isLocked);
  const [infoVisible, setInfoVisible] = useState(false);
  const toggleInfoModal = useCallback(() => setInfoVisible((shown) => !shown), []);
  const closeInfoModal = useCallback(() => setInfoVisible(false), []);
  // Where the scrolling field last came to rest; a new object each time.
  const [rest, setRest] = useState<{ axis: string; offset: number } | null>(null);
  const onRest = useCallback((offset: number) => setRest({ axis: scrollAxis ?? '', offset }), [scrollAxis]);
  // Locked, nothing floats over the field (no hint, no buttons, no sheet, dialog or lock
  // message) and nothing stays put under it but the plain key colour.
  const bare =
    scrollAxis !== null && isLocked && !isModalOpen && !infoVisible && !showLockMessage && !isChart(backgroundPattern);
  const bareField = useMemo<BareField | null>(
    () =>
      bare && scrollAxis !== null && rest !== null && rest.axis === scrollAxis
        ? { axis: scrollAxis, spacing: scrollAxis === 'vertical' ? windowSize.height : windowSize.width, offset: rest.offset }
        : null,
    [bare, scrollAxis, rest, windowSize],
  );
  useFieldReport(bareField);
  const captureRef = useRef<HTMLDivElement>(null);
  const underSheetRef = useRef<HTMLDivElement>(null);
  const capture = useScreenCapture(captureRef);
  const scheduleCapture = capture.schedule;
  const plateStill = useCallback(() => shownStill(captureRef.current), []);
  // The sheet at rest closed freezes the screen into a still, unless it is scrolling.
  const onModalChange = useCallback(
    (index: number) => {
      handleModalChange(index);
      if (index === -1 && !scrolling) scheduleCapture();
    },
    [handleModalChange, scrolling, scheduleCapture],
  );
  // The host's changes: the still they drop is taken again as a closed sheet's would be,
  // once their run has ended. Read from the store: the change has not rendered yet.
  const recapture = useCallback(() => {
    if (!isModalOpen && scrollOf(quilloraState.snapshot()) === 'none') scheduleCapture(settledCaptureDelayMs);
  }, [isModalOpen, scheduleCapture]);
  useHostReport({ isLocked, toggleLock, isFullscreen, toggleFullscreen, enterFullscreen, recapture });
  // A new size drops the still; the one it dropped, or the one on its way, is taken again.
  const latestRecapture = useRef(recapture);
  latestRecapture.current = recapture;
  useEffect(
    () =>
      followView(quilloraState, window, (stillDropped) => {
        if (stillDropped || capture.underway()) latestRecapture.current();
      }),
    [capture],
  );
  useEffect(() => {
    if (startsTakingStill()) scheduleCapture();
  }, [scheduleCapture]);
  useDrawnReport();
  // A plate left with control on listens again from its start, sheet open or not; asked
  // once the first frame is drawn.
  useEffect(() => afterFrame(() => void setControl()), []);
  useHiddenScrollbars();
  useKeyCommands({ toggleModal, toggleLock, isFullscreen, toggleFullscreen });

  return (
    <CustomGesturesDetector swipeEnabled={!isLocked} onSwipeUp={toggleModal} onTripleTap={toggleLock}>
      <div
        data-testid="screen"
        style={{ ...fill, backgroundColor: darkColors.black, cursor: isLocked ? 'none' : undefined }}
      >
        {/* What the open sheet covers, made inert by it; no box of its own, so stacking is unchanged. */}
        <div ref={underSheetRef} style={{ display: 'contents' }}>
          {/* Keyed, so that swapping live layers and still never takes over a sibling box (the sheet's). */}
          {live ? (
            <div key="live" ref={captureRef} data-testid="capture" style={fill}>
              <div style={fill}>
                <Background />
              </div>
              <div data-testid="tracking-layer" style={{ ...fill, overflow: 'hidden' }}>
                {scrollAxis ? (
                  <EndlessScrollSurface
                    key={scrollAxis}
                    axis={scrollAxis}
                    entries={positions}
                    {...windowSize}
                    onRest={onRest}
                  />
                ) : (
                  positions.map((position, index) => (
                    <TrackingIcon key={index} position={position} index={index} />
                  ))
                )}
              </div>
            </div>
          ) : (
            <Still key="still" canvas={cachedStill} />
          )}
          <InfoText showInfoText={showInfoText} isLocked={isLocked} onInfoPress={toggleInfoModal} onSettingsPress={toggleModal} />
          {!isLocked && (
            <WebControls
              isFullscreen={isFullscreen}
              toggleFullscreen={toggleFullscreen}
              toggleModal={toggleModal}
              toggleInfoModal={toggleInfoModal}
            />
          )}
        </div>
        {/* Outside the inert part: the lock is announced while the sheet is open too. */}
        <LockMessage
          showLockMessage={showLockMessage}
          isLocked={isLocked}
          lockMessage={lockMessage}
          lockMessageColor={lockMessageColor}
        />
        {/* The sheet floats above the screen; the locked screen's hidden pointer stops at its edge. */}
        <div style={{ cursor: 'auto' }}>
          <ScreenSettingsBottomSheet
            closeModal={closeModal}
            bottomSheetModalRef={bottomSheetModalRef}
            onModalChange={onModalChange}
            underneath={underSheetRef}
            shownStill={plateStill}
          />
        </div>
        {isLocked && !scrolling && <LockOverlay />}
        <InfoModal visible={infoVisible} onClose={closeInfoModal} />
      </div>
    </CustomGesturesDetector>
  );
}
