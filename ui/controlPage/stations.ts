import { controlProblems, readControlStatus } from '../controls/setControl';
import { readCommandValue, type CommandState, type SettingCommand } from '../plate/plateRecord';
import { layouts, markerTypes } from '../plate/values';

/** The settings the page shows of a station, by their commands' names. */
const shownSettings = ['background', 'marker-type', 'marker-colour', 'layout'] as const satisfies readonly SettingCommand[];

/** One station's state as its HTTP server gives it (GET /state and every WebSocket message): what the page shows. */
export type StationState = Pick<CommandState, (typeof shownSettings)[number]> & { lock: boolean; fullscreen: boolean };

/** A station the page can reach: this one, or one found on the network. */
export interface StationAddress {
  name: string;
  /** "http://host:port", the base of the station's requests. */
  origin: string;
  /**
   * Whether the station that lists the set has proven this one holds the key (this station
   * itself: true). The page proves each again itself, and never asks one that is not.
   */
  proven: boolean;
}

/** What a change sets, by the servers' own field names; a field left out stays as it is. */
export type StationUpdate = Partial<CommandState & { lock: boolean; fullscreen: boolean }>;

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * The fields the page shows, from a state message, each checked by its row of the settings'
 * table (colours in their one spelling); null when any is missing or refused.
 */
export function readState(message: unknown): StationState | null {
  if (!isRecord(message)) return null;
  const state: Record<string, unknown> = {};
  for (const command of shownSettings) {
    const value = readCommandValue(command, message[command]);
    if (value === undefined) return null;
    state[command] = value;
  }
  for (const flag of ['lock', 'fullscreen']) {
    if (typeof message[flag] !== 'boolean') return null;
    state[flag] = message[flag];
  }
  return state as StationState;
}

/** The origin of a station at an address and port; IPv6 literals in brackets. */
export function stationOrigin(address: string, port: number): string {
  return `http://${address.includes(':') ? `[${address}]` : address}:${port}`;
}

export const validPort = (port: unknown): port is number => typeof port === 'number' && Number.isInteger(port) && port > 0 && port < 65536;
// Address literals only: a name (".local" or any other) is whoever answers for it on the network.
export const validAddress = (address: unknown): address is string =>
  typeof address === 'string' && address.length <= 64 && /^(\d{1,3}(\.\d{1,3}){3}|[0-9A-Fa-f]*:[0-9A-Fa-f:.]*(%[0-9A-Za-z_-]+)?)$/.test(address);

/**
 * The stations to show from this station's origin and its GET /plates answer ({"self": name,
 * "plates": [{"name", "address", "http-port", "proven", …}]}): this station first under its own
 * name, then the others by name, each origin once. Entries that are not well formed are left
 * out; an answer that is not (no discovery, an older station) leaves this station alone, named
 * by `fallbackName`.
 */
export function stationsFrom(selfOrigin: string, fallbackName: string, answer: unknown): StationAddress[] {
  const found = isRecord(answer) ? answer : {};
  const selfName = typeof found.self === 'string' && found.self !== '' ? found.self : fallbackName;
  const seen = new Set([selfOrigin]);
  const others: StationAddress[] = [];
  for (const entry of Array.isArray(found.plates) ? found.plates : []) {
    // A device is listed with its hub's address: it is shown as the hub's (devices.ts), never as a station.
    if (!isRecord(entry) || entry.self === true || typeof entry.via === 'string' || typeof entry.name !== 'string' || entry.name === '') continue;
    const port = entry['http-port'];
    if (!validAddress(entry.address) || !validPort(port)) continue;
    const origin = stationOrigin(entry.address, port);
    if (seen.has(origin)) continue;
    seen.add(origin);
    others.push({ name: entry.name, origin, proven: entry.proven === true });
  }
  others.sort((a, b) => a.name.localeCompare(b.name) || a.origin.localeCompare(b.origin));
  return [{ name: selfName, origin: selfOrigin, proven: true }, ...others];
}

/**
 * What this station says of its own servers in its GET /plates answer ("control", as its sheet
 * shows it): one line per server that could not start ("OSC port 9000: in use by another
 * program"), none from an answer without it.
 */
export function serverProblems(answer: unknown): string[] {
  const status = isRecord(answer) ? readControlStatus(answer.control) : null;
  return status ? controlProblems(status) : [];
}

/** The address of a station's stream of changes. */
export function changesUrl(origin: string): string {
  return origin.replace(/^http:/, 'ws:') + '/changes';
}

/** A key as the servers make it: 64 hexadecimal digits (spaces a person pasted are dropped). */
export function readKey(text: string): string | null {
  const key = text.replace(/\s+/g, '').toLowerCase();
  return /^[0-9a-f]{64}$/.test(key) ? key : null;
}

/** The choice after one station's box is ticked or cleared. */
export function toggled(chosen: ReadonlySet<string>, origin: string): Set<string> {
  const next = new Set(chosen);
  if (!next.delete(origin)) next.add(origin);
  return next;
}

/** The marker types and layouts the page offers. */
export const offeredMarkerTypes = markerTypes;
export const offeredLayouts = layouts;
