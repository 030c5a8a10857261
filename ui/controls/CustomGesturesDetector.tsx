import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { fill } from '../plate/styles';
import { useSwipeUp, useThreeFingerTouch } from './commands';

export interface CustomGesturesDetectorProps {
  children: ComponentChildren;
  swipeEnabled: boolean;
  onSwipeUp: () => void;
  onTripleTap: () => void;
}

/** The area that fills the window and takes the screen's gestures. */
export function CustomGesturesDetector({ children, swipeEnabled, onSwipeUp, onTripleTap }: CustomGesturesDetectorProps) {
  const area = useRef<HTMLDivElement>(null);
  useSwipeUp(area, { enabled: swipeEnabled, onSwipeUp });
  useThreeFingerTouch(area, onTripleTap);
  return (
    <div ref={area} data-testid="gesture-area" style={{ ...fill, touchAction: 'none' }}>
      {children}
    </div>
  );
}
