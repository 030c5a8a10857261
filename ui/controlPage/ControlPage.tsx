import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { JoinCode } from '../controls/joinDevices';
import { palette } from '../plate/values';
import { StationLink, type Outcome } from './client';
import { chosenTargets, deviceKey, devicesFrom, joinFrom, type DeviceAddress } from './devices';
import { DeviceRow } from './DeviceRow';
import { JoinPanel } from './JoinPanel';
import { applied, detailsText, emptyRow, reach, reachText, shownStations, type Event as StationEvent, type Row, type ShownStation } from './picture';
import { offeredLayouts, offeredMarkerTypes, stationsFrom, readKey, serverProblems, toggled, type StationUpdate } from './stations';
import { isHex64, pageKey as derivePageKey } from './signing';
import { button, page, reachColours, row, warning } from './styles';
import { watchStation } from './watch';

/** Where this browser keeps the page key, derived from the key typed on this device; the key itself is never kept. */
export const pageKeyStorageName = 'quillora.pageKey';
/** Where pages before the page key kept the key itself; it is removed. */
const oldKeyStorageName = 'quillora.controlKey';
/** How often the page asks this station for the stations it found. */
export const listEveryMs = 2000;


function storedPageKey(): string | null {
  try {
    localStorage.removeItem(oldKeyStorageName);
    const kept = localStorage.getItem(pageKeyStorageName);
    return isHex64(kept) ? kept : null;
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

function StationCard({ station, shown, now, chosen, onToggle, problems = [], children }: { station: ShownStation; shown: Row; now: number; chosen: boolean; onToggle: () => void; problems?: string[]; children?: ComponentChildren }) {
  const { state, error } = shown;
  const listed = station.lostAt === undefined;
  const how = station.proven ? reach(shown, now, listed) : 'not proven';
  const line = station.proven ? reachText(shown, now, listed) : reachText({ ...shown, lost: 'not proven' }, now);
  return (
    <li
      data-testid="station"
      data-origin={station.origin}
      data-reach={how}
      style={{ flex: '1 1 240px', minWidth: 0, listStyle: 'none', border: '1px solid #444', borderRadius: '10px', padding: '10px', opacity: how === 'gone' ? 0.75 : 1 }}
    >
      <label style={{ display: 'flex', gap: '10px', alignItems: 'center', minHeight: '44px' }}>
        <input type="checkbox" checked={chosen && how !== 'not proven'} disabled={how === 'not proven'} onChange={onToggle} style={{ width: '24px', height: '24px' }} />
        <span
          data-testid="swatch"
          style={{ width: '36px', height: '36px', borderRadius: '6px', border: '1px solid #888', flex: 'none', background: state?.background ?? 'transparent' }}
        />
        <strong style={{ overflowWrap: 'anywhere' }}>{station.name}</strong>
      </label>
      <div data-testid="details">
        {state && how !== 'not proven' ? detailsText(state) : ''}
      </div>
      <div data-testid="reach" role={how === 'gone' || how === 'not proven' ? 'alert' : 'status'} style={{ ...warning, background: reachColours[how] }}>
        {line}
      </div>
      {error && how !== 'not proven' && (
        <div role="alert" data-testid="refusal" style={{ ...warning, background: '#9b1c1c' }}>
          {error}
        </div>
      )}
      {problems.map((problem) => (
        <div key={problem} role="alert" data-testid="server-problem" style={{ ...warning, background: '#9b1c1c' }}>
          {problem}
        </div>
      ))}
      {children}
    </li>
  );
}

/** The set's stations: this one and those found on the network, and controls for the chosen ones. */
export function ControlPage({ initialPageKey = null, selfName = '' }: { initialPageKey?: string | null; selfName?: string }) {
  const selfOrigin = typeof location === 'undefined' ? '' : location.origin;
  const [pageKey, setPageKey] = useState<string | null>(initialPageKey);
  const [stations, setStations] = useState<ShownStation[]>([{ name: selfName, origin: selfOrigin, proven: true }]);
  const [rows, setRows] = useState<Record<string, Row>>({});
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [now, setNow] = useState(Date.now());
  const links = useRef(new Map<string, { link: StationLink; stop: () => void }>());
  const report = (origin: string, event: StationEvent) => setRows((before) => ({ ...before, [origin]: applied(before[origin] ?? emptyRow, event) }));
  const [problems, setProblems] = useState<string[]>([]);
  const [devices, setDevices] = useState<DeviceAddress[]>([]);
  const [join, setJoin] = useState<JoinCode | null>(null);
  const [joinProblem, setJoinProblem] = useState<string | null>(null);

  // The clock that turns a silent station stale.
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);

  // This station's list of the set, asked again and again so stations come and go by themselves.
  useEffect(() => {
    if (!pageKey) return;
    const self = new StationLink(selfOrigin, pageKey);
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const list = async () => {
      const got = await self.stations();
      if (!live) return;
      if ('answer' in got) {
        const listed = stationsFrom(selfOrigin, selfName, got.answer);
        const found = devicesFrom(listed, got.answer);
        const at = Date.now();
        setStations((before) => shownStations(before, listed, at));
        setDevices(found.devices);
        for (const [key, state] of Object.entries(found.states)) report(key, { kind: 'answer', state, at });
        setProblems(serverProblems(got.answer));
        setJoin(joinFrom(got.answer));
      }
      timer = setTimeout(list, listEveryMs);
    };
    void list();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [pageKey]);

  // A stream to every listed station this station has proven; none to any other.
  useEffect(() => {
    const open = links.current;
    const wanted = new Set(pageKey ? stations.filter((p) => p.proven && p.lostAt === undefined).map((p) => p.origin) : []);
    for (const [origin, { stop }] of open) {
      if (!wanted.has(origin)) {
        stop();
        open.delete(origin);
      }
    }
    for (const origin of wanted) {
      if (open.has(origin) || !pageKey) continue;
      const link = new StationLink(origin, pageKey);
      open.set(origin, { link, stop: watchStation(link, (event) => report(origin, event), (name, event) => report(deviceKey({ hub: origin, name }), event)) });
    }
  }, [pageKey, stations]);
  useEffect(
    () => () => {
      for (const { stop } of links.current.values()) stop();
      links.current.clear();
    },
    [],
  );

  const useKey = (key: string | null) => {
    const derived = key ? derivePageKey(key) : null;
    try {
      if (derived) localStorage.setItem(pageKeyStorageName, derived);
      else localStorage.removeItem(pageKeyStorageName);
    } catch {
      // A browser without storage asks for the key again next time.
    }
    for (const { stop } of links.current.values()) stop();
    links.current.clear();
    setRows({});
    setStations([{ name: selfName, origin: selfOrigin, proven: true }]);
    setDevices([]);
    setJoin(null);
    setPageKey(derived);
  };
  const mayAsk = (origin: string) => {
    const shown = rows[origin];
    return links.current.has(origin) && shown !== undefined && reach(shown, now) !== 'not proven';
  };
  const targets = chosenTargets(stations, devices, chosen, mayAsk);
  const send = (act: (link: StationLink, device?: string) => Promise<Outcome>) => {
    for (const { key, origin, device } of targets) {
      const link = links.current.get(origin)?.link;
      if (!link) continue;
      void act(link, device).then((result) => {
        const at = Date.now();
        if ('state' in result) report(key, { kind: 'answer', state: result.state, at });
        // A hub that cannot be reached says so on its own card; the device's shows the refusal.
        else if (device === undefined && result.lost) report(key, { kind: result.lost });
        else report(key, { kind: 'refused', error: result.error, at });
        if ('state' in result) setRows((before) => ({ ...before, [key]: { ...(before[key] ?? emptyRow), error: undefined } }));
      });
    }
  };
  const update = (change: StationUpdate) => send((link, device) => link.patchState(change, device));
  const self = () => links.current.get(selfOrigin)?.link;
  const newJoinCode = () => {
    void self()
      ?.newJoinCode()
      .then((result) => {
        if ('join' in result) setJoin(result.join);
        setJoinProblem('join' in result ? null : `No new join code: ${result.error}`);
      });
  };
  const removeDevice = (device: DeviceAddress) => {
    void self()
      ?.removeDevice(device.name)
      .then((result) => {
        if ('removed' in result) setDevices((before) => before.filter((shown) => deviceKey(shown) !== deviceKey(device)));
        else report(deviceKey(device), { kind: 'refused', error: `Not removed: ${result.error}`, at: Date.now() });
      });
  };
  const disabled = targets.length === 0;

  return (
    <main style={page}>
      <h1 style={{ fontSize: '20px', margin: '0 0 8px' }}>Quillora plates</h1>
      {!pageKey ? (
        <KeyForm onKey={useKey} />
      ) : (
        <>
          <div style={row}>
            <button type="button" style={button} onClick={() => setChosen(new Set([...stations.map((p) => p.origin), ...devices.map(deviceKey)]))}>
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
            {stations.map((station) => (
              <StationCard
                key={station.origin}
                station={station}
                shown={rows[station.origin] ?? emptyRow}
                now={now}
                chosen={chosen.has(station.origin)}
                onToggle={() => setChosen(toggled(chosen, station.origin))}
                problems={station.origin === selfOrigin ? problems : []}
              >
                {devices.some((device) => device.hub === station.origin) && (
                  <ul aria-label={`Devices via ${station.name}`} style={{ padding: 0, margin: '4px 0 0' }}>
                    {devices
                      .filter((device) => device.hub === station.origin)
                      .map((device) => (
                        <DeviceRow
                          key={deviceKey(device)}
                          device={device}
                          shown={rows[deviceKey(device)] ?? emptyRow}
                          hubReach={station.proven ? reach(rows[station.origin] ?? emptyRow, now, station.lostAt === undefined) : 'not proven'}
                          reachable={mayAsk(station.origin)}
                          chosen={chosen.has(deviceKey(device))}
                          onToggle={() => setChosen(toggled(chosen, deviceKey(device)))}
                          onRemove={station.origin === selfOrigin ? () => removeDevice(device) : undefined}
                        />
                      ))}
                  </ul>
                )}
              </StationCard>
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
                <button type="button" style={button} onClick={() => send((link, device) => link.reset(device))}>
                  Reset
                </button>
              </div>
            </fieldset>
          </section>
          {join && <JoinPanel join={join} now={now} problem={joinProblem} onNewCode={newJoinCode} />}
        </>
      )}
    </main>
  );
}

/** The page as the script starts it: with the page key this browser kept, if any. */
export function StartedControlPage() {
  return <ControlPage initialPageKey={storedPageKey()} selfName={location.hostname} />;
}
