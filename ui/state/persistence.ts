import { plateOf, readPlate, rememberedFields, type Plate, type PlateField, type PlateReading } from '../plate/plateRecord';
import { storageOf } from './environment';
import type { Change, Store } from './store';

/** The web-storage key of the remembered plate, in the content origin's storage. */
export const plateStorageKey = 'quillora.plate';
/** Marks a stored record as ours, and its layout. */
const recordKind = 'quillora-plate';
export const plateRecordVersion = 1;
/** Quiet time after the last change before the plate is written: a slider drag writes once. */
export const plateWriteDelayMs = 400;

/** The part of web storage the plate uses; writes may throw (storage full or refused). */
export interface PlateStorage {
  read(): string | null;
  write(text: string): void;
}

/** The remembered fields of a plate, as the next start reads them back. */
export function encodePlate(plate: Plate): string {
  const remembered: Record<string, unknown> = {};
  for (const field of rememberedFields) remembered[field] = plate[field];
  return JSON.stringify({ kind: recordKind, version: plateRecordVersion, plate: remembered });
}

/**
 * Reads a stored record. Nothing stored gives nothing and no problem; a damaged or foreign
 * record gives nothing; a record of another version keeps the fields that are still valid.
 */
export function decodeStoredPlate(text: string | null): PlateReading {
  if (text === null) return { plate: {}, problems: [] };
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return { plate: {}, problems: ['the record is damaged'] };
  }
  if (typeof record !== 'object' || record === null || (record as { kind?: unknown }).kind !== recordKind) {
    return { plate: {}, problems: ['the record is not one of ours'] };
  }
  const { version, plate } = record as { version?: unknown; plate?: unknown };
  const reading = readPlate(plate);
  if (version !== plateRecordVersion) reading.problems.unshift(`the record is of version ${String(version)}`);
  return reading;
}

/** The remembered plate in the origin's local storage, or null where there is none or it is refused. */
export function localPlateStorage(scope: { localStorage?: Storage }): PlateStorage | null {
  const storage = storageOf(scope);
  if (!storage) return null;
  return {
    read: () => storage.getItem(plateStorageKey),
    write: (text) => storage.setItem(plateStorageKey, text),
  };
}

/** Reads the remembered plate, telling the console once what was wrong with it. */
export function recallPlate(storage: PlateStorage | null, log: (line: string) => void): Partial<Plate> {
  let reading: PlateReading;
  try {
    reading = decodeStoredPlate(storage ? storage.read() : null);
  } catch (error) {
    reading = { plate: {}, problems: [`reading failed: ${String(error)}`] };
  }
  if (reading.problems.length > 0) {
    log(`quillora: remembered settings partly unusable, defaults used instead (${reading.problems.join('; ')})`);
  }
  return reading.plate;
}

/**
 * Writes the plate to storage whenever a plate field of the store changes, once things
 * have been quiet for `plateWriteDelayMs`. What is written is `kept` (by default the plate
 * held when this began) with every field changed since on top, so fields set for one start
 * only stay as they were remembered until the user changes them. A plate equal to `kept`,
 * or to the one last written, is not written again. `flush` writes a pending change at
 * once (the page is going away); `stop` flushes and unsubscribes.
 */
export function rememberPlate(
  store: Store,
  storage: PlateStorage,
  log: (line: string) => void,
  kept: Plate = plateOf(store.snapshot()),
): { flush: () => void; stop: () => void } {
  let pending: ReturnType<typeof setTimeout> | null = null;
  let written = encodePlate(kept);
  let failed = false;
  // A field counts as changed once it differs from what this start showed: the changes that
  // set the start up may still be on their way to subscribers.
  const shown = plateOf(store.snapshot());
  const changed = new Set<PlateField>();
  const toRemember = (): Plate => {
    const state = store.snapshot();
    const plate: Record<string, unknown> = { ...kept };
    for (const field of changed) plate[field] = state[field];
    return plate as Plate;
  };
  const write = () => {
    if (pending === null) return;
    clearTimeout(pending);
    pending = null;
    const text = encodePlate(toRemember());
    if (text === written) return;
    try {
      storage.write(text);
      written = text;
    } catch (error) {
      // Storage that refuses once (full, or switched off) will refuse again: say so once.
      if (!failed) log(`quillora: settings could not be remembered: ${String(error)}`);
      failed = true;
    }
  };
  const isPlateField = (field: string): field is PlateField => (rememberedFields as readonly string[]).includes(field);
  const unsubscribe = store.subscribe((changes: readonly Change[]) => {
    const fields = changes.map((change) => change.field).filter(isPlateField);
    if (fields.length === 0) return;
    const state = store.snapshot();
    for (const field of fields) if (!Object.is(state[field], shown[field])) changed.add(field);
    if (pending !== null) clearTimeout(pending);
    pending = setTimeout(write, plateWriteDelayMs);
  });
  return {
    flush: write,
    stop: () => {
      write();
      unsubscribe();
    },
  };
}
