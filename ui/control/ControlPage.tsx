import { useEffect, useState } from 'preact/hooks';
import { palette } from '../plate/values';
import { followChanges, getPlates, getState, patchState, resetPlate, type Outcome } from './client';
import {
  chosenOrigins,
  offeredLayouts,
  offeredMarkerTypes,
  platesFrom,
  readKey,
  serverProblems,
  toggled,
  type PlateAddress,
  type PlateState,
  type PlateUpdate,
} from './plates';

/** Where this browser keeps the key; it is typed on the controlling device, never shown on a plate. */
export const keyStorageName = 'quillora.controlKey';

const page = { fontFamily: 'system-ui, sans-serif', color: '#f2f2f2', background: '#161616', minHeight: '100%', padding: '12px', boxSizing: 'border-box' } as const;
const row = { display: 'flex', flexWrap: 'wrap', gap: '8px', alignItems: 'center', margin: '8px 0' } as const;
const button = { minHeight: '44px', minWidth: '44px', padding: '0 12px', font: 'inherit', borderRadius: '8px', border: '1px solid #555', background: '#2a2a2a', color: 'inherit' } as const;

function storedKey(): string | null {
  try {
    return readKey(localStorage.getItem(keyStorageName) ?? '');
  } catch {
    return null;
  }
}

function KeyForm({ onKey }: { onKey: (key: string) => void }) {
  const [text, setText] = useState('');
  const [wrong, setWrong] = useState(false);
  const submit = (event: Event) => {
    event.preventDefault();
    const key = readKey(text);
    setWrong(key === null);
    if (key) onKey(key);
  };
  return (
    <form onSubmit={submit} style={row}>
      <label>
        Key of the plates{' '}
        <input type="password" autoComplete="off" value={text} onInput={(e) => setText(e.currentTarget.value)} style={{ ...button, minWidth: '16em' }} />
      </label>
      <button type="submit" style={button}>
        Use key
      </button>
      {wrong && <span role="alert">A key is 64 hexadecimal digits.</span>}
    </form>
  );
}

type Shown = { state?: PlateState; error?: string };

function PlateCard({ plate, shown, chosen, onToggle, problems = [] }: { plate: PlateAddress; shown: Shown; chosen: boolean; onToggle: () => void; problems?: string[] }) {
  const { state, error } = shown;
  return (
    <li data-testid="plate" data-origin={plate.origin} style={{ flex: '1 1 240px', minWidth: 0, listStyle: 'none', border: '1px solid #444', borderRadius: '10px', padding: '10px' }}>
      <label style={{ display: 'flex', gap: '10px', alignItems: 'center', minHeight: '44px' }}>
        <input type="checkbox" checked={chosen} onChange={onToggle} style={{ width: '24px', height: '24px' }} />
        <span
          data-testid="swatch"
          style={{ width: '36px', height: '36px', borderRadius: '6px', border: '1px solid #888', flex: 'none', background: state?.background ?? 'transparent' }}
        />
        <strong style={{ overflowWrap: 'anywhere' }}>{plate.name}</strong>
      </label>
      <div data-testid="details">
        {state ? `${state.markerType} markers, ${state.layout}, ${state.lock ? 'locked' : 'unlocked'}${state.fullscreen ? ', fullscreen' : ''}` : error ? '' : 'asking…'}
      </div>
      {error && <div role="alert">{error}</div>}
      {problems.map((problem) => (
        <div key={problem} role="alert" data-testid="server-problem" style={{ color: '#ffb347' }}>
          {problem}
        </div>
      ))}
    </li>
  );
}

/** The set's plates: this one and those found on the network, and controls for the chosen ones. */
export function ControlPage({ initialKey = null, selfName = '' }: { initialKey?: string | null; selfName?: string }) {
  const selfOrigin = typeof location === 'undefined' ? '' : location.origin;
  const [key, setKey] = useState<string | null>(initialKey);
  const [plates, setPlates] = useState<PlateAddress[]>([{ name: selfName, origin: selfOrigin }]);
  const [shown, setShown] = useState<Record<string, Shown>>({});
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [problems, setProblems] = useState<string[]>([]);
  const show = (origin: string, result: Outcome) =>
    setShown((before) => ({ ...before, [origin]: 'state' in result ? { state: result.state } : { ...before[origin], error: result.error } }));

  useEffect(() => {
    if (!key) return;
    let live = true;
    getPlates(key).then((answer) => {
      if (!live) return;
      setPlates(platesFrom(selfOrigin, selfName, answer));
      setProblems(serverProblems(answer));
    });
    return () => {
      live = false;
    };
  }, [key]);

  useEffect(() => {
    if (!key) return;
    const stops: (() => void)[] = [];
    for (const { origin } of plates) {
      getState(origin, key).then((result) => show(origin, result));
      const follow = () => {
        stops.push(
          followChanges(
            origin,
            key,
            (state) => show(origin, { state }),
            () => stops.push(clearTimeout.bind(null, setTimeout(follow, 5000))),
          ),
        );
      };
      follow();
    }
    return () => stops.forEach((stop) => stop());
  }, [key, plates]);

  const useKey = (next: string | null) => {
    try {
      if (next) localStorage.setItem(keyStorageName, next);
      else localStorage.removeItem(keyStorageName);
    } catch {
      // A browser without storage asks for the key again next time.
    }
    setShown({});
    setKey(next);
  };
  const targets = chosenOrigins(plates, chosen);
  const send = (act: (origin: string, key: string) => Promise<Outcome>) => {
    if (!key) return;
    for (const origin of targets) act(origin, key).then((result) => show(origin, result));
  };
  const update = (change: PlateUpdate) => send((origin, k) => patchState(origin, k, change));
  const disabled = targets.length === 0;

  return (
    <main style={page}>
      <h1 style={{ fontSize: '20px', margin: '0 0 8px' }}>Quillora plates</h1>
      {!key ? (
        <KeyForm onKey={useKey} />
      ) : (
        <>
          <div style={row}>
            <button type="button" style={button} onClick={() => setChosen(new Set(plates.map((p) => p.origin)))}>
              Choose all
            </button>
            <button type="button" style={button} onClick={() => setChosen(new Set())}>
              Choose none
            </button>
            <button type="button" style={button} onClick={() => useKey(null)}>
              Forget key
            </button>
          </div>
          <ul style={{ display: 'flex', flexWrap: 'wrap', gap: '8px', padding: 0, margin: 0 }}>
            {plates.map((plate) => (
              <PlateCard
                key={plate.origin}
                plate={plate}
                shown={shown[plate.origin] ?? {}}
                chosen={chosen.has(plate.origin)}
                onToggle={() => setChosen(toggled(chosen, plate.origin))}
                problems={plate.origin === selfOrigin ? problems : []}
              />
            ))}
          </ul>
          <section aria-label="Set the chosen plates">
            <h2 data-testid="target-count" style={{ fontSize: '16px', margin: '16px 0 4px' }}>
              {disabled ? 'Choose plates to set' : `Set ${targets.length} ${targets.length === 1 ? 'plate' : 'plates'}`}
            </h2>
            <fieldset disabled={disabled} style={{ border: 0, padding: 0, margin: 0 }}>
              <div style={row}>
                {palette.map(({ name, colour }) => (
                  <button key={name} type="button" aria-label={`Background ${name}`} onClick={() => update({ background: colour })} style={{ ...button, background: colour }} />
                ))}
                <input type="color" aria-label="Background colour" onChange={(e) => update({ background: e.currentTarget.value })} style={{ ...button, padding: '2px' }} />
              </div>
              <div style={row}>
                {offeredMarkerTypes.map((type) => (
                  <button key={type} type="button" style={button} onClick={() => update({ 'marker-type': type })}>
                    {type}
                  </button>
                ))}
              </div>
              <div style={row}>
                {offeredLayouts.map((layout) => (
                  <button key={layout} type="button" style={button} onClick={() => update({ layout })}>
                    {layout}
                  </button>
                ))}
              </div>
              <div style={row}>
                <button type="button" style={button} onClick={() => update({ lock: true })}>
                  Lock
                </button>
                <button type="button" style={button} onClick={() => update({ lock: false })}>
                  Unlock
                </button>
                <button type="button" style={button} onClick={() => update({ fullscreen: true })}>
                  Fullscreen
                </button>
                <button type="button" style={button} onClick={() => update({ fullscreen: false })}>
                  Window
                </button>
                <button type="button" style={button} onClick={() => send(resetPlate)}>
                  Reset
                </button>
              </div>
            </fieldset>
          </section>
        </>
      )}
    </main>
  );
}

/** The page as the script starts it: with the key this browser kept, if any. */
export function StartedControlPage() {
  return <ControlPage initialKey={storedKey()} selfName={location.hostname} />;
}
