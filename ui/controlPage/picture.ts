import type { StationAddress, StationState } from './stations';

/*
 * The page's picture of each station: what it last showed and how sure the page is of it.
 * Every frame of a station's stream is applied, in order; an answer to a request only while
 * no stream is open, since a frame sent after the answer was made may arrive before it.
 * The station sends its state at least every 2 s, so a row with no word for `staleAfterMs`
 * is stale, and one whose station cannot be reached is gone.
 */

export type Reach = 'asking' | 'live' | 'stale' | 'gone' | 'not proven';

export interface Row {
  state?: StationState;
  /** When the station was last heard from (ms since the epoch). */
  lastSeen?: number;
  streaming: boolean;
  /** How the last contact ended when it did not end well. */
  lost?: 'not reachable' | 'not proven';
  /** The last command's refusal, or why it did not get there. */
  error?: string;
}

export type Event =
  | { kind: 'frame'; state: StationState; at: number }
  | { kind: 'answer'; state: StationState; at: number }
  | { kind: 'opened'; at: number }
  | { kind: 'closed' }
  | { kind: 'not reachable' }
  | { kind: 'not proven' }
  | { kind: 'refused'; error: string; at: number };

export const staleAfterMs = 5000;
/** How long a station no longer found stays on the page, as gone. */
export const lostShownMs = 60_000;

export const emptyRow: Row = { streaming: false };

export function applied(row: Row, event: Event): Row {
  switch (event.kind) {
    case 'frame':
      return { ...row, state: event.state, lastSeen: event.at, streaming: true, lost: undefined };
    case 'answer':
      return row.streaming ? { ...row, lastSeen: event.at, lost: undefined } : { ...row, state: event.state, lastSeen: event.at, lost: undefined };
    case 'opened':
      return { ...row, streaming: true, lastSeen: event.at, lost: undefined };
    case 'closed':
      return { ...row, streaming: false };
    case 'not reachable':
      return { ...row, streaming: false, lost: 'not reachable' };
    case 'not proven':
      return { ...row, streaming: false, lost: 'not proven', state: undefined };
    case 'refused':
      return { ...row, error: event.error, lastSeen: event.at };
  }
}

/** How sure the page is of a row at `now`; a station no longer listed is gone. */
export function reach(row: Row, now: number, listed = true): Reach {
  if (row.lost === 'not proven') return 'not proven';
  if (row.lost === 'not reachable' || !listed) return 'gone';
  if (row.lastSeen === undefined) return 'asking';
  return row.streaming && now - row.lastSeen <= staleAfterMs ? 'live' : 'stale';
}

/** "14:03:09", the local time of day. */
export function clock(at: number): string {
  const time = new Date(at);
  return [time.getHours(), time.getMinutes(), time.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':');
}

/** The line a row shows for its reach. */
export function reachText(row: Row, now: number, listed = true): string {
  const seen = row.lastSeen === undefined ? '' : `last seen ${clock(row.lastSeen)}`;
  switch (reach(row, now, listed)) {
    case 'asking':
      return 'Asking…';
    case 'live':
      return `Live, ${seen}`;
    case 'stale':
      return `Stale: no word from it, ${seen}`;
    case 'gone':
      return `Gone: ${listed ? 'not reachable' : 'no longer on the network'}${seen ? `, ${seen}` : ''}`;
    case 'not proven':
      return 'Not proven: it does not hold this set’s key. Nothing is sent to it.';
  }
}

export interface ShownStation extends StationAddress {
  /** When the station that lists the set stopped listing it. */
  lostAt?: number;
}

/**
 * The stations to show: those listed now, in their order, then those listed before and lost
 * less than `lostShownMs` ago, so a station that dies is seen to go.
 */
export function shownStations(before: readonly ShownStation[], listed: readonly StationAddress[], now: number): ShownStation[] {
  const origins = new Set(listed.map((station) => station.origin));
  const lost = before
    .filter((station) => !origins.has(station.origin))
    .map((station) => ({ ...station, lostAt: station.lostAt ?? now }))
    .filter((station) => now - station.lostAt < lostShownMs);
  return [...listed, ...lost];
}

/** "tag markers, pattern1, locked, fullscreen": what a station or device shows, in a line. */
export function detailsText(state: StationState): string {
  return `${state['marker-type']} markers, ${state.layout}, ${state.lock ? 'locked' : 'unlocked'}${state.fullscreen ? ', fullscreen' : ''}`;
}
