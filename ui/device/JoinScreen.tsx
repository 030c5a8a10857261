import type { JSX } from 'preact';
import { useState } from 'preact/hooks';
import { Pressable } from '../kit/Pressable';
import { touchTargetSize } from '../kit/touchTarget';
import { Ruler } from '../settings/Ruler';
import { systemFont } from '../settings/styles';
import { darkColors } from '../state';
import { screenSizes } from '../state/screenSize';
import { blankNameFor, readTypedName, type ScreenChoice } from './deviceRecord';
import { mmPerDevicePxOf, modelMillimetres, modelsFor, type ScreenModel } from './screenModels';

const page: JSX.CSSProperties = {
  position: 'absolute',
  inset: 0,
  overflowY: 'auto',
  background: darkColors.primary,
  color: darkColors.text,
  fontFamily: systemFont,
  fontSize: '15px',
  padding: '24px 20px',
  boxSizing: 'border-box',
  display: 'flex',
  flexDirection: 'column',
  gap: '14px',
};
const title: JSX.CSSProperties = { fontSize: '20px', fontWeight: 700, color: darkColors.accent };
const button: JSX.CSSProperties = {
  minHeight: `${touchTargetSize}px`,
  padding: '8px 16px',
  borderRadius: '10px',
  border: `1px solid ${darkColors.accent}`,
  color: darkColors.accent,
  fontWeight: 600,
  justifyContent: 'flex-start',
  textAlign: 'left',
};

/** The device's name: blank leaves it to the hub ("phone-1", "phone-2", ...; "tablet-1", ...). */
function NameStep({ initial, onName }: { initial: string; onName: (name: string) => void }) {
  const [text, setText] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const blank = blankNameFor(globalThis.screen ?? { width: 0, height: 0 });
  const take = () => {
    const typed = readTypedName(text, blank);
    if ('error' in typed) setError(typed.error);
    else onName(typed.name);
  };
  return (
    <div style={page} data-testid="join-name">
      <div style={title}>Join this set</div>
      <label style={{ display: 'flex', flexDirection: 'column', gap: '8px' }}>
        <span>This device's name</span>
        <input
          type="text"
          value={text}
          placeholder={`${blank || 'phone-1'}, or the next free number`}
          autocomplete="off"
          autocapitalize="off"
          spellcheck={false}
          aria-invalid={error !== null}
          data-testid="join-name-field"
          onInput={(e) => {
            setText(e.currentTarget.value);
            setError(null);
          }}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === 'Enter') take();
          }}
          style={{ minHeight: `${touchTargetSize}px`, fontSize: '16px', padding: '6px 10px', borderRadius: '8px', border: 'none', background: darkColors.secondary, color: darkColors.text }}
        />
      </label>
      {error && (
        <div role="alert" style={{ color: '#ffb347' }}>
          {error}
        </div>
      )}
      <Pressable dim label="Next" testId="join-name-next" onPress={take} style={button}>
        Next
      </Pressable>
    </div>
  );
}

const mmText = (model: ScreenModel) => {
  const mm = modelMillimetres(model);
  return `${mm.width.toFixed(1)} × ${mm.height.toFixed(1)} mm`;
};

/** The screen's size, asked once: a model from the table, the ruler, or not at all. */
function SizeStep({ onSize }: { onSize: (choice: ScreenChoice) => void }) {
  const [measuring, setMeasuring] = useState(false);
  const [all, setAll] = useState(false);
  const { matching, others } = modelsFor(globalThis.screen ?? { width: 0, height: 0 }, globalThis.devicePixelRatio || 1);
  const pick = (model: ScreenModel) => {
    if (screenSizes().measure(mmPerDevicePxOf(model))) onSize({ mmSource: 'model', model: model.model });
  };
  const row = (model: ScreenModel) => (
    <Pressable key={model.model} dim label={model.model} testId={`join-model-${model.model}`} onPress={() => pick(model)} style={button}>
      <span>
        {model.model} <span style={{ color: darkColors.text, fontWeight: 400 }}>{mmText(model)}</span>
      </span>
    </Pressable>
  );
  if (measuring) {
    return (
      <div style={page} data-testid="join-size">
        <div style={title}>Measure the screen</div>
        <Ruler
          onDone={() => onSize(screenSizes().current().mmPerDevicePx === null ? { mmSource: 'unknown', model: null } : { mmSource: 'ruler', model: null })}
        />
      </div>
    );
  }
  return (
    <div style={page} data-testid="join-size">
      <div style={title}>Which device is this?</div>
      <div>Its screen's size puts the markers' millimetres in the shot log.</div>
      {matching.map(row)}
      {all || matching.length === 0 ? (
        others.map(row)
      ) : (
        <Pressable dim label="Other models" testId="join-other-models" onPress={() => setAll(true)} style={button}>
          Other models…
        </Pressable>
      )}
      <Pressable dim label="Measure with a ruler" testId="join-measure" onPress={() => setMeasuring(true)} style={button}>
        Measure with a ruler
      </Pressable>
      <Pressable dim label="Skip" testId="join-skip" onPress={() => onSize({ mmSource: 'unknown', model: null })} style={button}>
        Skip
      </Pressable>
    </div>
  );
}

export interface JoinProps {
  /** The join code from the address; without one there is nothing to join. */
  code: string | null;
  initialName: string;
  /** Asked once: a device that answered before is not asked again. */
  askSize: boolean;
  onJoin(name: string, size: ScreenChoice | null): void;
}

/** The join: the device's name, then (once) its screen's size. */
export function JoinScreen({ code, initialName, askSize, onJoin }: JoinProps) {
  const [name, setName] = useState<string | null>(null);
  if (code === null) {
    return (
      <div style={page} data-testid="join-none">
        <div style={title}>Not joined to a set</div>
        <div>Open the join address from a station's sheet (its QR code) to show this station's plates here.</div>
      </div>
    );
  }
  if (name === null) {
    return (
      <NameStep
        initial={initialName}
        onName={(typed) => {
          if (askSize) setName(typed);
          else onJoin(typed, null);
        }}
      />
    );
  }
  return <SizeStep onSize={(choice) => onJoin(name, choice)} />;
}
