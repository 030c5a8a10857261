import { describe, expect, it } from 'vitest';
import { applied, emptyRow, lostShownMs, reach, reachText, shownStations, staleAfterMs, type Event, type Row } from './picture';
import type { StationState } from './stations';

const station: StationState = { background: '#009933', 'marker-type': 'add', 'marker-colour': '#000000', layout: 'pattern1', lock: false, fullscreen: false };
const locked = { ...station, lock: true };
const lockedFullscreen = { ...station, lock: true, fullscreen: true };
const after = (events: Event[], from: Row = emptyRow) => events.reduce(applied, from);

describe('a station’s row', () => {
  it('applies every frame in order, and an answer made before the last frame does not undo it', () => {
    // Lock: the station streams the lock, then the fullscreen it implies, 3 ms apart; the
    // answer to the request, made before the second, arrives last.
    const row = after([{ kind: 'opened', at: 0 }, { kind: 'frame', state: station, at: 1 }, { kind: 'frame', state: locked, at: 10 }, { kind: 'frame', state: lockedFullscreen, at: 13 }, { kind: 'answer', state: locked, at: 20 }]);
    expect(row.state).toEqual(lockedFullscreen);
    expect(row.lastSeen).toBe(20);
  });

  it('takes an answer while no stream is open', () => {
    expect(after([{ kind: 'answer', state: locked, at: 5 }]).state).toEqual(locked);
    expect(after([{ kind: 'opened', at: 0 }, { kind: 'closed' }, { kind: 'answer', state: locked, at: 5 }]).state).toEqual(locked);
  });

  it('is live while frames come, stale once they stop or the stream closes, gone when the station cannot be reached', () => {
    const streaming = after([{ kind: 'opened', at: 1000 }, { kind: 'frame', state: station, at: 1000 }]);
    expect(reach(emptyRow, 0)).toBe('asking');
    expect(reach(streaming, 1000 + staleAfterMs)).toBe('live');
    expect(reach(streaming, 1001 + staleAfterMs)).toBe('stale');
    const closed = applied(streaming, { kind: 'closed' });
    expect(reach(closed, 1001)).toBe('stale');
    const gone = applied(closed, { kind: 'not reachable' });
    expect(reach(gone, 1001)).toBe('gone');
    expect(gone.state).toEqual(station);  // what it showed last, with when
    expect(reachText(gone, 1001)).toMatch(/^Gone: not reachable, last seen \d\d:\d\d:\d\d$/);
    expect(reach(streaming, 1001, false)).toBe('gone');
    expect(reachText(streaming, 1001, false)).toMatch(/^Gone: no longer on the network, last seen/);
    // A station that restarts is live again with its first frame.
    expect(reach(after([{ kind: 'opened', at: 9000 }, { kind: 'frame', state: locked, at: 9000 }], gone), 9001)).toBe('live');
  });

  it('says plainly that a station that could not prove the key holds nothing of this set', () => {
    const row = after([{ kind: 'frame', state: station, at: 0 }, { kind: 'not proven' }]);
    expect(reach(row, 1)).toBe('not proven');
    expect(row.state).toBeUndefined();
    expect(reachText(row, 1)).toBe('Not proven: it does not hold this set’s key. Nothing is sent to it.');
  });

  it('keeps a refusal until the next one', () => {
    const row = after([{ kind: 'opened', at: 0 }, { kind: 'refused', error: 'lock: no window', at: 3 }]);
    expect(row.error).toBe('lock: no window');
    expect(reach(row, 4)).toBe('live');
  });
});

describe('the stations shown', () => {
  const a = { name: 'a', origin: 'http://10.0.0.1:9080', proven: true };
  const b = { name: 'b', origin: 'http://10.0.0.2:9080', proven: true };

  it('adds stations found, keeps a lost one as gone for a while, then drops it, and takes it back when found again', () => {
    let shown = shownStations([], [a, b], 0);
    expect(shown).toEqual([a, b]);
    shown = shownStations(shown, [a], 1000);
    expect(shown).toEqual([a, { ...b, lostAt: 1000 }]);
    shown = shownStations(shown, [a], 1000 + lostShownMs - 1);
    expect(shown).toEqual([a, { ...b, lostAt: 1000 }]);
    expect(shownStations(shown, [a], 1000 + lostShownMs)).toEqual([a]);
    expect(shownStations(shown, [a, b], 2000)).toEqual([a, b]);
  });
});
