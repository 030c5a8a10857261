import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { isPointerClaimed } from './pointerClaim';

export interface PressableProps {
  onPress: () => void;
  /** Dimming button: fades to 20 % while pressed. A plain button gives no feedback. */
  dim?: boolean;
  style?: JSX.CSSProperties;
  label?: string;
  testId?: string;
  children?: ComponentChildren;
}

const reset: JSX.CSSProperties = {
  appearance: 'none',
  background: 'none',
  border: 'none',
  padding: 0,
  margin: 0,
  font: 'inherit',
  color: 'inherit',
  cursor: 'pointer',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  WebkitTapHighlightColor: 'transparent',
};

type Feedback = 'rest' | 'pressed' | 'flash';

/**
 * A button that acts when the press is released over it. The dimming kind fades to 20 %
 * opacity over 150 ms while a pointer holds it (at once when activated from the keyboard)
 * and back over 250 ms. A press that turns into a drag of the sheet does not act (see
 * pointerClaim).
 */
export function Pressable({ onPress, dim = false, style, label, testId, children }: PressableProps) {
  const [feedback, setFeedback] = useState<Feedback>('rest');
  const frame = useRef(0);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const press = (e: JSX.TargetedPointerEvent<HTMLButtonElement>) => {
    if (dim && (e.pointerType !== 'mouse' || e.button === 0)) setFeedback('pressed');
  };
  const release = () => {
    if (dim) setFeedback('rest');
  };
  // The press became a drag of the sheet: it will not act, so it stops looking pressed.
  const move = (e: JSX.TargetedPointerEvent<HTMLButtonElement>) => {
    if (dim && feedback === 'pressed' && isPointerClaimed(e.pointerId)) setFeedback('rest');
  };
  const click = (e: JSX.TargetedMouseEvent<HTMLButtonElement>) => {
    // detail 0: activated from the keyboard, so dim at once and fade back.
    if (dim && e.detail === 0) {
      setFeedback('flash');
      cancelAnimationFrame(frame.current);
      frame.current = requestAnimationFrame(() => {
        frame.current = requestAnimationFrame(() => setFeedback('rest'));
      });
    }
    onPress();
  };

  const dimming: JSX.CSSProperties = dim
    ? {
        opacity: feedback === 'rest' ? 1 : 0.2,
        transition: feedback === 'pressed' ? 'opacity 150ms' : feedback === 'rest' ? 'opacity 250ms' : 'none',
      }
    : {};

  return (
    <button
      type="button"
      aria-label={label}
      data-testid={testId}
      style={{ ...reset, ...style, ...dimming }}
      onPointerDown={press}
      onPointerMove={move}
      onPointerUp={release}
      onPointerLeave={release}
      onPointerCancel={release}
      onClick={click}
    >
      {children}
    </button>
  );
}
