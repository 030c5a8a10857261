import type { RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { FlingRecognizer, flingTimeoutMs, type FlingPointer } from '../kit/fling';

/** The commands the keys reach. */
export interface KeyCommands {
  toggleModal: () => void;
  toggleLock: () => void;
  isFullscreen: boolean;
  toggleFullscreen: () => void;
}

/**
 * Acts on one key-down by its physical key code (layout-independent). Repeats act too;
 * modifiers are not looked at. Keys without a command are left untouched.
 */
export function handleKeyDown(event: KeyboardEvent, commands: KeyCommands): void {
  switch (event.code) {
    case 'Space':
      event.preventDefault();
      commands.toggleModal();
      break;
    case 'ControlLeft':
    case 'ControlRight':
      event.preventDefault();
      commands.toggleLock();
      break;
    case 'Escape':
      event.preventDefault();
      if (commands.isFullscreen) commands.toggleFullscreen();
      break;
    default:
      break;
  }
}

/**
 * Listens to every key-down of the window while the main screen is shown. The listener is
 * added as the screen is rendered, not after its first frame: the pre-rendered plate is on
 * screen already, and a key pressed at sight of it must not be lost.
 */
export function useKeyCommands(commands: KeyCommands): void {
  const latest = useRef(commands);
  latest.current = commands;
  useLayoutEffect(() => {
    const listener = (event: KeyboardEvent) => handleKeyDown(event, latest.current);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, []);
}

export interface SwipeOptions {
  enabled: boolean;
  onSwipeUp: () => void;
}

const sample = (e: PointerEvent): FlingPointer => ({
  id: e.pointerId,
  kind: e.pointerType,
  button: e.button,
  x: e.clientX,
  y: e.clientY,
  t: e.timeStamp,
});

/**
 * The upward swipe on the gesture area: presses must land on the area itself; the rest of
 * the gesture is followed on the window so a drag that leaves the area still counts.
 */
export function useSwipeUp(area: RefObject<HTMLElement>, options: SwipeOptions): void {
  const latest = useRef(options);
  latest.current = options;
  const recognizer = useRef<FlingRecognizer | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    if (!options.enabled) {
      recognizer.current?.expire();
      clearTimeout(timer.current);
    }
  }, [options.enabled]);

  useEffect(() => {
    const element = area.current;
    if (!element) return;
    const r = new FlingRecognizer();
    recognizer.current = r;
    const fire = () => {
      clearTimeout(timer.current);
      latest.current.onSwipeUp();
    };
    const down = (e: PointerEvent) => {
      if (!latest.current.enabled) return;
      if (r.pointerDown(sample(e))) {
        clearTimeout(timer.current);
        timer.current = setTimeout(() => r.expire(), flingTimeoutMs);
      }
    };
    const move = (e: PointerEvent) => {
      if (latest.current.enabled && r.pointerMove(sample(e))) fire();
    };
    const up = (e: PointerEvent) => {
      if (r.pointerUp(sample(e)) && latest.current.enabled) fire();
      if (!r.active) clearTimeout(timer.current);
    };
    const cancel = (e: PointerEvent) => r.pointerCancel(e.pointerId);
    // A mouse drag over the still image would otherwise start the engine's own drag of the
    // image, which cancels the pointer and with it the swipe.
    const noNativeDrag = (e: DragEvent) => e.preventDefault();
    element.addEventListener('dragstart', noNativeDrag);
    element.addEventListener('pointerdown', down);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', cancel);
    return () => {
      clearTimeout(timer.current);
      element.removeEventListener('dragstart', noNativeDrag);
      element.removeEventListener('pointerdown', down);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', cancel);
    };
  }, [area]);
}

/**
 * Calls `onTripleTap` whenever a touch lands and leaves exactly three touches on the
 * surface: the third finger, not a fourth; lifting one and landing it again triggers again.
 */
export function useThreeFingerTouch(area: RefObject<HTMLElement>, onTripleTap: () => void): void {
  const latest = useRef(onTripleTap);
  latest.current = onTripleTap;
  useEffect(() => {
    const element = area.current;
    if (!element) return;
    const start = (e: TouchEvent) => {
      if (e.touches.length === 3) latest.current();
    };
    element.addEventListener('touchstart', start);
    return () => element.removeEventListener('touchstart', start);
  }, [area]);
}
