import type { JSX } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { isPointerClaimed } from '../kit/pointerClaim';
import { Pressable } from '../kit/Pressable';
import { touchTargetSize } from '../kit/touchTarget';
import { isMobileWeb } from '../state';
import {
  hexToHsv, hsvToHex, hsvToRgb, hueSatToWheelPoint, nextContrast, parseHex, rgbToHex, rgbToHsv, wheelPointToHueSat,
  type ContrastColour, type Hsv,
} from './colour';
import { brightnessName, brightnessText, hueSaturationName, hueSaturationText } from './controlNames';
import { systemFont } from './styles';

export interface ColorPickerProps {
  /** The colour the picker starts from; also the fill of the confirm button. */
  color: string;
  /** A press on the wheel or the brightness bar has ended, or Enter applied the typed value. */
  onPick: (color: string) => void;
  /** "Select Color" with the picker's colour, typed or picked. */
  onConfirm: (color: string) => void;
}

interface PickerState {
  hsv: Hsv;
  wheelContrast: ContrastColour;
  barContrast: ContrastColour;
}

/** Moves to a new colour, flipping each thumb's contrast colour where it would read poorly. */
function advance(prev: Pick<PickerState, 'wheelContrast' | 'barContrast'>, hsv: Hsv): PickerState {
  return {
    hsv,
    wheelContrast: nextContrast(prev.wheelContrast, hsvToRgb({ h: hsv.h, s: hsv.s, v: 70 })),
    barContrast: nextContrast(prev.barContrast, hsvToRgb({ h: hsv.h, s: 100, v: hsv.v })),
  };
}

const wheelBackground =
  'radial-gradient(circle closest-side, #fff, rgba(255, 255, 255, 0)), ' +
  'conic-gradient(from 270deg, #f00, #ff0, #0f0, #0ff, #00f, #f0f, #f00)';

/** Round thumb: a ring in the contrast colour around a disc of the current colour. */
function Thumb({ left, top, fill, contrast, pressed }: { left: string; top: string; fill: string; contrast: ContrastColour; pressed: boolean }) {
  const ring = contrast === 'white' ? '255, 255, 255' : '0, 0, 0';
  return (
    <div
      data-part="thumb"
      style={{
        position: 'absolute',
        left,
        top,
        width: '35px',
        height: '35px',
        marginLeft: '-17.5px',
        marginTop: '-17.5px',
        borderRadius: '50%',
        boxSizing: 'border-box',
        border: `1px solid rgb(${ring})`,
        background: `rgba(${ring}, 0.5)`,
        boxShadow: '0 1px 4px rgba(0, 0, 0, 0.4)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        transform: pressed ? 'scale(1.2)' : 'none',
        transition: 'transform 100ms',
        pointerEvents: 'none',
      }}
    >
      <div style={{ width: '27px', height: '27px', borderRadius: '50%', background: fill }} />
    </div>
  );
}

type Pressed = 'wheel' | 'bar' | null;

/**
 * On a phone or tablet the bar, the field and the button are a fingertip's 44 tall, and the
 * column is wide enough for the wheel to be aimed at and for the hex row to fit.
 */
const touch = isMobileWeb;
const columnWidth = touch ? 'min(100%, max(35%, 240px))' : '35%';
const barHeight = touch ? touchTargetSize : 25;
const buttonHeight = touch ? touchTargetSize : 40;

/** Arrow keys move by a small step, Page Up and Page Down by ten of them. */
const keyStep = 2;

/** Hue and saturation after a key on the wheel: left/right turn the hue, up/down the saturation. */
export function wheelKey(key: string, hsv: Hsv): Partial<Hsv> | null {
  const turn = (by: number) => ({ h: (((hsv.h + by) % 360) + 360) % 360 });
  const saturate = (by: number) => ({ s: Math.min(100, Math.max(0, hsv.s + by)) });
  switch (key) {
    case 'ArrowRight': return turn(keyStep);
    case 'ArrowLeft': return turn(-keyStep);
    case 'PageUp': return turn(10 * keyStep);
    case 'PageDown': return turn(-10 * keyStep);
    case 'ArrowUp': return saturate(keyStep);
    case 'ArrowDown': return saturate(-keyStep);
    case 'Home': return { s: 0 };
    case 'End': return { s: 100 };
    default: return null;
  }
}

/** Brightness after a key on the bar. */
export function barKey(key: string, hsv: Hsv): Partial<Hsv> | null {
  const by = (d: number) => ({ v: Math.min(100, Math.max(0, hsv.v + d)) });
  switch (key) {
    case 'ArrowRight': case 'ArrowUp': return by(keyStep);
    case 'ArrowLeft': case 'ArrowDown': return by(-keyStep);
    case 'PageUp': return by(10 * keyStep);
    case 'PageDown': return by(-10 * keyStep);
    case 'Home': return { v: 0 };
    case 'End': return { v: 100 };
    default: return null;
  }
}

/**
 * Hue–saturation wheel, brightness bar and "Select Color". The screen changes only when a
 * press on the wheel or the bar ends; while held, only the picker follows the pointer.
 */
export function ColorPicker({ color, onPick, onConfirm }: ColorPickerProps) {
  const [state, setState] = useState<PickerState>(() =>
    advance({ wheelContrast: 'white', barContrast: 'white' }, hexToHsv(color)),
  );
  const [pressed, setPressedState] = useState<Pressed>(null);
  // Event handlers read these between renders, so they are kept current by hand.
  const latest = useRef(state);
  const held = useRef<Pressed>(null);
  // The typed text; the wheel and the bar write the colour they show into it.
  const [text, setText] = useState(() => hsvToHex(state.hsv));
  const [badText, setBadText] = useState(false);
  const { hsv } = state;
  const current = hsvToHex(hsv);
  const setPressed = (p: Pressed) => {
    held.current = p;
    setPressedState(p);
  };
  const show = (next: Hsv) => {
    latest.current = advance(latest.current, next);
    setState(latest.current);
  };
  const update = (next: Partial<Hsv>) => {
    show({ ...latest.current.hsv, ...next });
    setText(hsvToHex(latest.current.hsv));
    setBadText(false);
  };
  // A valid typed value moves the wheel and the bar at once; it is applied on Enter or "Select Color".
  const typed = (value: string) => {
    setText(value);
    const rgb = parseHex(value);
    if (rgb) show(rgbToHsv(rgb));
    setBadText(false);
  };
  /** The typed colour exactly as typed (six lower-case digits), or null with a message when it is none. */
  const typedColour = (): string | null => {
    const rgb = parseHex(text);
    setBadText(rgb === null);
    if (rgb === null) return null;
    const hex = rgbToHex(rgb);
    setText(hex);
    return hex;
  };
  const fieldKey = (e: JSX.TargetedKeyboardEvent<HTMLInputElement>) => {
    // The program's keys (Space, Control, Escape) do nothing while the field is being typed in.
    e.stopPropagation();
    if (e.code === 'Space') e.preventDefault();
    else if (e.key === 'Escape') {
      e.preventDefault();
      e.currentTarget.blur();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const hex = typedColour();
      if (hex) onPick(hex);
    }
  };
  const confirm = () => {
    const hex = typedColour();
    if (hex) onConfirm(hex);
  };
  const { r, g, b } = parseHex(text) ?? hsvToRgb(hsv);

  const wheelAt = (e: PointerEvent, el: HTMLElement) => {
    const box = el.getBoundingClientRect();
    const r = box.width / 2;
    return { dx: e.clientX - box.left - r, dy: e.clientY - box.top - r, r };
  };
  const barAt = (e: PointerEvent, el: HTMLElement) => {
    const box = el.getBoundingClientRect();
    return Math.min(100, Math.max(0, (100 * (e.clientX - box.left)) / box.width));
  };

  const wheelDown = (e: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    const { dx, dy, r } = wheelAt(e, e.currentTarget);
    if (Math.hypot(dx, dy) > r) return;
    // The wheel owns this press: the sheet does not move under a drag that picks a colour.
    e.stopPropagation();
    e.currentTarget.setPointerCapture(e.pointerId);
    setPressed('wheel');
    update(wheelPointToHueSat(dx, dy, r));
  };
  const wheelMove = (e: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (held.current !== 'wheel') return;
    const { dx, dy, r } = wheelAt(e, e.currentTarget);
    update(wheelPointToHueSat(dx, dy, r));
  };

  const barDown = (e: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    setPressed('bar');
    update({ v: barAt(e, e.currentTarget) });
  };
  const barMove = (e: JSX.TargetedPointerEvent<HTMLDivElement>) => {
    if (held.current !== 'bar') return;
    // A vertical wobble turned this press into a drag of the sheet: let go of it.
    if (isPointerClaimed(e.pointerId)) return setPressed(null);
    update({ v: barAt(e, e.currentTarget) });
  };

  const end = (e: PointerEvent) => {
    if (held.current === null || isPointerClaimed(e.pointerId)) return setPressed(null);
    setPressed(null);
    onPick(hsvToHex(latest.current.hsv));
  };
  const cancel = () => setPressed(null);

  // From the keyboard each step is a whole pick: it is applied at once.
  const keyed = (change: (key: string, hsv: Hsv) => Partial<Hsv> | null) => (e: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    const next = change(e.key, latest.current.hsv);
    if (!next) return;
    e.preventDefault();
    update(next);
    onPick(hsvToHex(latest.current.hsv));
  };

  // Opened from the keyboard or not, the focus moves on into the picker, as it appears: moved
  // after its first frame, it would leave a field the user has already clicked into.
  const wheel = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => wheel.current?.focus({ preventScroll: true }), []);

  const point = hueSatToWheelPoint(hsv.h, hsv.s, 50);
  const pureHue = hsvToHex({ h: hsv.h, s: 100, v: 100 });

  return (
    <div style={{ display: 'flex', justifyContent: 'center', width: '100%' }}>
      <div data-testid="color-picker" style={{ width: columnWidth, marginBottom: '10px' }}>
        <div
          ref={wheel}
          data-testid="color-wheel"
          role="slider"
          tabIndex={0}
          aria-label={hueSaturationName}
          aria-valuemin={0}
          aria-valuemax={360}
          aria-valuenow={Math.round(hsv.h)}
          aria-valuetext={hueSaturationText(hsv.h, hsv.s)}
          onKeyDown={keyed(wheelKey)}
          style={{ position: 'relative', width: '100%', aspectRatio: '1', borderRadius: '50%', background: wheelBackground, touchAction: 'none' }}
          onPointerDown={wheelDown}
          onPointerMove={wheelMove}
          onPointerUp={end}
          onPointerCancel={cancel}
        >
          <Thumb left={`${50 + point.x}%`} top={`${50 + point.y}%`} fill={current} contrast={state.wheelContrast} pressed={pressed === 'wheel'} />
        </div>
        <div
          data-testid="brightness"
          role="slider"
          tabIndex={0}
          aria-label={brightnessName}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(hsv.v)}
          aria-valuetext={brightnessText(hsv.v)}
          onKeyDown={keyed(barKey)}
          style={{
            position: 'relative',
            height: `${barHeight}px`,
            borderRadius: '5px',
            margin: '10px 0',
            background: `linear-gradient(to right, #000, ${pureHue})`,
            touchAction: 'none',
          }}
          onPointerDown={barDown}
          onPointerMove={barMove}
          onPointerUp={end}
          onPointerCancel={cancel}
        >
          <Thumb left={`${hsv.v}%`} top="50%" fill={current} contrast={state.barContrast} pressed={pressed === 'bar'} />
        </div>
        <div style={{ display: 'flex', alignItems: 'center', gap: '12px', fontFamily: systemFont, fontSize: '13px', color: '#f5f5f5' }}>
          <input
            type="text"
            aria-label="Hex colour"
            aria-invalid={badText}
            aria-describedby={badText ? 'hex-problem' : undefined}
            data-testid="hex-field"
            value={text}
            maxLength={9}
            spellcheck={false}
            autocomplete="off"
            onInput={(e) => typed(e.currentTarget.value)}
            onKeyDown={fieldKey}
            style={{
              width: '90px',
              minHeight: touch ? `${touchTargetSize}px` : undefined,
              boxSizing: touch ? 'border-box' : undefined,
              padding: '6px 8px',
              borderRadius: '6px',
              border: `1px solid ${badText ? '#ff6b6b' : '#0c0d10'}`,
              background: '#0c0d10',
              color: '#f5f5f5',
              fontFamily: 'ui-monospace, monospace',
              fontSize: '14px',
            }}
          />
          <span data-testid="rgb-values" style={{ fontVariantNumeric: 'tabular-nums', whiteSpace: 'nowrap' }}>
            R {Math.round(r)} G {Math.round(g)} B {Math.round(b)}
          </span>
        </div>
        {badText && (
          <div id="hex-problem" role="alert" data-testid="hex-problem" style={{ marginTop: '6px', fontFamily: systemFont, fontSize: '13px', color: '#ff6b6b' }}>
            Not a colour: type six hex digits, like #0047bb, or three, like #04b.
          </div>
        )}
        <Pressable
          onPress={confirm}
          testId="select-color"
          style={{
            marginTop: '10px',
            width: '100%',
            height: `${buttonHeight}px`,
            borderRadius: '10px',
            background: color,
            color: '#000',
            fontFamily: systemFont,
            fontSize: '14px',
            fontWeight: 600,
          }}
        >
          Select Color
        </Pressable>
      </div>
    </div>
  );
}
