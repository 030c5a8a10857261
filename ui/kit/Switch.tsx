import type { JSX } from 'preact';
import { useState } from 'preact/hooks';
import { darkColors } from '../state';
import { touchTargetSize } from './touchTarget';

export interface SwitchProps {
  value: boolean;
  onValueChange: (value: boolean) => void;
  label?: string;
  testId?: string;
  /** Pads the press area to a fingertip's 44 × 44 around the same 40 × 20 look. */
  touch?: boolean;
}

const button: JSX.CSSProperties = {
  appearance: 'none',
  background: 'none',
  border: 'none',
  padding: 0,
  margin: 0,
  position: 'relative',
  width: '40px',
  height: '20px',
  flexShrink: 0,
  cursor: 'pointer',
  WebkitTapHighlightColor: 'transparent',
};

/**
 * On/off switch: a 14 px track (secondary when off, accent when on) under a 20 px thumb that
 * slides to the right when on. A press anywhere on it, or Enter while focused, flips it.
 */
export function Switch({ value, onValueChange, label, testId, touch = false }: SwitchProps) {
  const [focused, setFocused] = useState(false);
  const shadow = '0px 1px 3px rgba(0,0,0,0.5)';
  return (
    <button
      type="button"
      role="switch"
      aria-checked={value}
      aria-label={label}
      data-testid={testId}
      style={touch ? { ...button, padding: `${(touchTargetSize - 20) / 2}px ${(touchTargetSize - 40) / 2}px`, boxSizing: 'content-box' } : button}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
      onClick={() => onValueChange(!value)}
    >
      <span style={{ position: 'relative', display: 'block', width: '40px', height: '20px' }}>
        <span
          style={{
            position: 'absolute',
            left: 0,
            right: 0,
            top: '3px',
            height: '14px',
            borderRadius: '10px',
            background: value ? darkColors.accent : darkColors.secondary,
            transition: 'background-color 0.1s',
          }}
        />
        <span
          style={{
            position: 'absolute',
            top: 0,
            left: 0,
            width: '20px',
            height: '20px',
            borderRadius: '10px',
            background: value ? '#fff' : '#f4f3f4',
            boxShadow: focused ? `${shadow}, 0 0 0 10px rgba(0,0,0,0.1)` : shadow,
            transform: value ? 'translateX(20px)' : 'none',
            transition: 'transform 0.1s, background-color 0.1s',
          }}
        />
      </span>
    </button>
  );
}
