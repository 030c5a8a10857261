import type { JSX } from 'preact';
import { useRef } from 'preact/hooks';
import { darkColors } from '../state';
import { isPointerClaimed } from './pointerClaim';

export interface SliderProps {
  value: number;
  minimumValue: number;
  maximumValue: number;
  /** Called on every change while a pointer holds the slider, and on each arrow key. */
  onValueChange: (value: number) => void;
  /** Snaps values to whole steps from the minimum; the arrow keys then move one step. */
  step?: number;
  label?: string;
  /** What the value means to a person, for assistive technology ("50 px"). */
  valueText?: string;
  testId?: string;
  style?: JSX.CSSProperties;
}

const thumbSize = 20;

/** Value under the pointer: the thumb centre travels the width less half a thumb at each end. */
export function sliderValueAt(x: number, left: number, width: number, min: number, max: number): number {
  const travel = width - thumbSize;
  const fraction = travel > 0 ? (x - left - thumbSize / 2) / travel : 0;
  return Math.min(max, Math.max(min, min + (max - min) * fraction));
}

/**
 * Continuous horizontal slider (no steps): a 4 px black track and a 20 px accent thumb,
 * centred in a box 40 tall unless the style sets another height. Pointer-driven while held,
 * and the arrow keys move it by 1 % of the range.
 */
export function Slider({ value, minimumValue, maximumValue, onValueChange, step, valueText, label, testId, style }: SliderProps) {
  const held = useRef<number | null>(null);
  const span = maximumValue - minimumValue;
  const fraction = span > 0 ? (value - minimumValue) / span : 0;
  const snap = (v: number) => (step ? minimumValue + Math.round((v - minimumValue) / step) * step : v);

  const follow = (e: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    onValueChange(snap(sliderValueAt(e.clientX, box.left, box.width, minimumValue, maximumValue)));
  };
  const down = (e: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    held.current = e.pointerId;
    e.currentTarget.setPointerCapture(e.pointerId);
    follow(e);
  };
  const move = (e: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (held.current !== e.pointerId) return;
    if (isPointerClaimed(e.pointerId)) {
      held.current = null;
      return;
    }
    follow(e);
  };
  const up = (e: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (held.current !== e.pointerId) return;
    held.current = null;
    if (!isPointerClaimed(e.pointerId)) follow(e);
  };
  const key = (e: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    const move = step ?? span / 100;
    const next =
      e.key === 'ArrowRight' || e.key === 'ArrowUp' ? value + move
      : e.key === 'ArrowLeft' || e.key === 'ArrowDown' ? value - move
      : e.key === 'Home' ? minimumValue
      : e.key === 'End' ? maximumValue
      : null;
    if (next === null) return;
    e.preventDefault();
    onValueChange(snap(Math.min(maximumValue, Math.max(minimumValue, next))));
  };

  return (
    <div
      role="slider"
      tabIndex={0}
      aria-label={label}
      aria-valuemin={minimumValue}
      aria-valuemax={maximumValue}
      aria-valuenow={value}
      aria-valuetext={valueText}
      data-testid={testId}
      style={{ position: 'relative', height: '40px', cursor: 'pointer', touchAction: 'none', ...style }}
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      onPointerCancel={() => (held.current = null)}
      onKeyDown={key}
    >
      <div
        style={{
          position: 'absolute',
          left: `${thumbSize / 2}px`,
          right: `${thumbSize / 2}px`,
          top: 'calc(50% - 2px)',
          height: '4px',
          borderRadius: '2px',
          background: '#000',
        }}
      />
      <div
        data-part="thumb"
        style={{
          position: 'absolute',
          top: `calc(50% - ${thumbSize / 2}px)`,
          left: `calc(${fraction} * (100% - ${thumbSize}px))`,
          width: `${thumbSize}px`,
          height: `${thumbSize}px`,
          borderRadius: '50%',
          background: darkColors.accent,
        }}
      />
    </div>
  );
}
