import { stationNameSyntax, tokenSyntax, type MmSource } from './protocol';

/**
 * What a joined device keeps in its browser: its token, name and hub (`quillora.device`),
 * whether its plate was changed while away, and, apart from them so it outlives a removal,
 * the screen's size as the join asked for it (`quillora.deviceScreen`).
 */
export const deviceStorageKey = 'quillora.device';
export const deviceScreenStorageKey = 'quillora.deviceScreen';
/** The name of a device that was removed or refused, offered again at its next join. */
const lastNameKey = 'quillora.deviceName';

export interface DeviceRecord {
  /** A secret: kept here and sent in the socket's protocol only, never shown or logged. */
  token: string;
  name: string;
  /** The hub's origin, "http://host:port". */
  hub: string;
  changedAway: boolean;
}

export interface ScreenChoice {
  mmSource: MmSource;
  /** The model picked from the table, when it was. */
  model: string | null;
}

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem' | 'removeItem'>;

function parse(text: string | null): Record<string, unknown> | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The stored record; a damaged one, or one without a token, is none. */
export function decodeDeviceRecord(text: string | null): DeviceRecord | null {
  const fields = parse(text);
  if (!fields) return null;
  const { token, name, hub, changedAway } = fields;
  if (typeof token !== 'string' || !tokenSyntax.test(token)) return null;
  if (typeof name !== 'string' || !stationNameSyntax.test(name) || typeof hub !== 'string') return null;
  return { token, name, hub, changedAway: changedAway === true };
}

export function decodeScreenChoice(text: string | null): ScreenChoice | null {
  const fields = parse(text);
  if (!fields) return null;
  const { mmSource, model } = fields;
  if (mmSource !== 'model' && mmSource !== 'ruler' && mmSource !== 'unknown') return null;
  return { mmSource, model: mmSource === 'model' && typeof model === 'string' ? model : null };
}

/** The device's storage; a browser that refuses storage keeps nothing and says so once a write fails. */
export function createDeviceStore(storage: Storage | null, log: (line: string) => void) {
  const read = (key: string) => {
    try {
      return storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  };
  const write = (key: string, text: string | null) => {
    try {
      if (text === null) storage?.removeItem(key);
      else storage?.setItem(key, text);
    } catch (error) {
      log(`quillora: the device's ${key === deviceStorageKey ? 'link to its hub' : 'screen size'} could not be kept: ${String(error)}`);
    }
  };
  return {
    record: () => decodeDeviceRecord(read(deviceStorageKey)),
    keep: (record: DeviceRecord) => write(deviceStorageKey, JSON.stringify(record)),
    /** Forgets the token (removed or refused); the name stays as the next join's default. */
    forget() {
      const record = decodeDeviceRecord(read(deviceStorageKey));
      write(deviceStorageKey, null);
      if (record) write(lastNameKey, record.name);
    },
    lastName: (): string => {
      const name = decodeDeviceRecord(read(deviceStorageKey))?.name ?? read(lastNameKey) ?? '';
      return stationNameSyntax.test(name) ? name : '';
    },
    screen: () => decodeScreenChoice(read(deviceScreenStorageKey)),
    keepScreen: (choice: ScreenChoice) => write(deviceScreenStorageKey, JSON.stringify(choice)),
  };
}

export type DeviceStore = ReturnType<typeof createDeviceStore>;

/** A screen whose short side is at least this many CSS pixels is a tablet's. */
const tabletShortSide = 600;

/**
 * The name a blank answer asks for: a phone leaves it to the hub ("phone-1", "phone-2", ...);
 * a tablet asks for "tablet-1", which the hub numbers on as it does "phone-1".
 */
export function blankNameFor(screen: { width: number; height: number }): string {
  return Math.min(screen.width, screen.height) >= tabletShortSide ? 'tablet-1' : '';
}

/**
 * The name typed at join: blank asks for `blank`; anything else must be a station name,
 * since controllers address the device by it.
 */
export function readTypedName(text: string, blank = ''): { name: string } | { error: string } {
  const name = text.trim();
  if (name === '') return { name: blank };
  if (stationNameSyntax.test(name)) return { name };
  return { error: "1 to 63 letters, digits, '-', '_' or '.'" };
}
