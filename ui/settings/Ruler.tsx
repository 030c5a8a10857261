import type { JSX } from 'preact';
import { useState } from 'preact/hooks';
import { Pressable } from '../kit/Pressable';
import { touchTargetSize } from '../kit/touchTarget';
import { useDevicePixelRatio, useWindowDeviceSize } from '../kit/useDevicePixelRatio';
import { darkColors, isMobileWeb } from '../state';
import { screenSizes, useScreenSize } from '../state/screenSize';
import { cardHeightMm, cardWidthMm, fromDiagonalInches, fromRuler, fromWidthMm, rulerLength } from '../units/realSize';

/** What the ruler starts from where nothing is known: 96 pixels per inch. */
const guessMmPerDevicePx = 25.4 / 96;

const touch = isMobileWeb;
const button: JSX.CSSProperties = {
  minWidth: touch ? `${touchTargetSize}px` : '40px',
  minHeight: touch ? `${touchTargetSize}px` : undefined,
  padding: '6px 10px',
  borderRadius: '8px',
  border: `1px solid ${darkColors.accent}`,
  color: darkColors.accent,
  fontSize: '14px',
  fontWeight: 600,
};
const field: JSX.CSSProperties = {
  width: '80px',
  minHeight: touch ? `${touchTargetSize}px` : undefined,
  boxSizing: 'border-box',
  padding: '6px 8px',
  borderRadius: '6px',
  border: '1px solid #0c0d10',
  background: '#0c0d10',
  color: '#f5f5f5',
  fontSize: '14px',
};

/** A typed number and the button that takes it; Enter takes it too. */
function TypedSize({ label, unit, testId, onTake }: { label: string; unit: string; testId: string; onTake: (value: number) => boolean }) {
  const [text, setText] = useState('');
  const [refused, setRefused] = useState(false);
  const take = () => setRefused(!onTake(Number(text.replace(',', '.'))));
  return (
    <label style={{ display: 'flex', alignItems: 'center', gap: '8px', flexWrap: 'wrap' }}>
      <span>{label}</span>
      <input
        type="text"
        inputMode="decimal"
        aria-label={label}
        aria-invalid={refused}
        data-testid={`${testId}-field`}
        value={text}
        autocomplete="off"
        onInput={(e) => {
          setText(e.currentTarget.value);
          setRefused(false);
        }}
        onKeyDown={(e) => {
          // The program's keys (Space, Control, Escape) do nothing while a size is typed.
          e.stopPropagation();
          if (e.key === 'Enter') {
            e.preventDefault();
            take();
          }
        }}
        style={{ ...field, borderColor: refused ? '#ff6b6b' : '#0c0d10' }}
      />
      <span>{unit}</span>
      <Pressable dim label={`Set the ${label.toLowerCase()}`} testId={`${testId}-set`} onPress={take} style={button}>
        Set
      </Pressable>
      {refused && (
        <span role="alert" style={{ color: '#ffb347' }}>
          No screen has that size.
        </span>
      )}
    </label>
  );
}

/**
 * A line drawn at what the program believes a bank card's side is, made longer or shorter
 * until it matches a card held against the screen; each step is the screen's new size, kept
 * for this screen. On a screen too narrow for the card's long side, its short side is used.
 */
export function Ruler({ onDone }: { onDone: () => void }) {
  const { screen, mmPerDevicePx } = useScreenSize();
  const ratio = useDevicePixelRatio();
  const [windowWidth] = useWindowDeviceSize();
  const believed = mmPerDevicePx ?? guessMmPerDevicePx;
  const side = rulerLength(believed, cardWidthMm) <= windowWidth - 80 * ratio ? cardWidthMm : cardHeightMm;
  const [length, setLength] = useState(() => Math.round(rulerLength(believed, side)));
  const measure = (value: number | null) => value !== null && screenSizes().measure(value);
  const adjust = (step: number) => {
    const next = Math.max(1, length + step);
    if (measure(fromRuler(next, side))) setLength(next);
  };
  const take = (value: number | null) => {
    const taken = measure(value);
    if (taken && value !== null) setLength(Math.round(rulerLength(value, side)));
    return taken;
  };
  const sideName = side === cardWidthMm ? 'long side' : 'short side';
  return (
    <div data-testid="ruler" style={{ display: 'flex', flexDirection: 'column', gap: '10px', padding: '0 20px', fontSize: '13px', color: darkColors.text }}>
      <div>
        Hold a bank card's {sideName} ({side.toFixed(2)} mm) against the line and make the line exactly as long.
      </div>
      <div
        data-testid="ruler-line"
        style={{
          width: `${length / ratio}px`,
          height: '24px',
          boxSizing: 'border-box',
          borderLeft: '1px solid #ffffff',
          borderRight: '1px solid #ffffff',
          background: 'linear-gradient(#ffffff, #ffffff) center / 100% 1px no-repeat',
        }}
      />
      <div style={{ display: 'flex', gap: '8px', flexWrap: 'wrap' }}>
        {[-10, -1, 1, 10].map((step) => (
          <Pressable key={step} dim label={`${step < 0 ? 'Shorter' : 'Longer'} by ${Math.abs(step)} pixel${Math.abs(step) === 1 ? '' : 's'}`} testId={`ruler-${step < 0 ? 'minus' : 'plus'}-${Math.abs(step)}`} onPress={() => adjust(step)} style={button}>
            {step < 0 ? `−${-step}` : `+${step}`}
          </Pressable>
        ))}
        <Pressable dim label="The line matches the card" testId="ruler-matches" onPress={() => measure(fromRuler(length, side))} style={button}>
          It matches
        </Pressable>
      </div>
      <TypedSize label="Screen width" unit="mm" testId="screen-width" onTake={(mm) => take(fromWidthMm(mm, screen.pixels))} />
      <TypedSize label="Screen diagonal" unit="inches" testId="screen-diagonal" onTake={(inches) => take(fromDiagonalInches(inches, screen.pixels))} />
      <div>
        <Pressable dim label="Done measuring" testId="ruler-done" onPress={onDone} style={button}>
          Done
        </Pressable>
      </div>
    </div>
  );
}
