import { localPlateStorage, recallPlate, rememberPlate } from './persistence';
import { plateOf, type Plate } from '../plate/plateRecord';
import type { Store } from './store';

/**
 * Global the host sets before any page script runs when a start asks for something of its
 * own (the command line, or the same plate again after the web engine failed). Absent in a
 * plain browser and in a plain start.
 */
export const startRecordGlobal = '__QUILLORA_START__';

/** What startup reads from the page's global scope. */
export interface StartScope {
  localStorage?: Storage;
  [startRecordGlobal]?: unknown;
  addEventListener?: (type: 'pagehide', listener: () => void) => void;
}

function startRecordOf(scope: StartScope): Record<string, unknown> | null {
  const record = scope[startRecordGlobal];
  return typeof record === 'object' && record !== null ? (record as Record<string, unknown>) : null;
}

/** The plate the start record asks for, in the values the host's parsers made. */
export function readStartPlate(scope: StartScope): Partial<Plate> {
  const plate = startRecordOf(scope)?.plate;
  return typeof plate === 'object' && plate !== null ? (plate as Partial<Plate>) : {};
}

/** Whether this start asks for the screen to be locked from the first frame. */
export function startsLocked(scope: StartScope = globalThis): boolean {
  return startRecordOf(scope)?.locked === true;
}

/** Whether this start asks for a fullscreen window. */
export function startsFullscreen(scope: StartScope = globalThis): boolean {
  return startRecordOf(scope)?.fullscreen === true;
}

/** Whether this start draws the plate for a file: the still is taken at once, not when the sheet closes. */
export function startsTakingStill(scope: StartScope = globalThis): boolean {
  return startRecordOf(scope)?.takeStill === true;
}

/**
 * Sets the store up for this start, in one place: defaults, then the remembered plate,
 * then the start record's plate on top. The start record's settings are for this start
 * only: from then on every change the user makes is remembered, over the remembered plate,
 * never a setting the start record gave and the user left as it was. Returns whether the
 * store now differs from the defaults.
 */
export function startPlate(store: Store, scope: StartScope, log: (line: string) => void = console.warn): boolean {
  const storage = localPlateStorage(scope);
  const remembered = recallPlate(storage, log);
  const asked = readStartPlate(scope);
  const before = store.version();
  const kept = { ...plateOf(store.snapshot()), ...remembered };
  store.set({ ...remembered, ...asked });
  if (storage) {
    const { flush } = rememberPlate(store, storage, log, kept);
    // A change made just before the page goes away is written at once.
    scope.addEventListener?.('pagehide', flush);
  }
  return store.version() !== before;
}
