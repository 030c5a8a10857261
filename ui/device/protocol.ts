import { readPlate, type Plate } from '../plate/plateRecord';
import { deviceLimits } from '../plate/values';

/**
 * The messages between a joined device's page and its hub, as text over the hub's
 * WebSocket: built here for sending, and read here, once, from whatever the socket brings.
 */

/** Where the screen's millimetres came from. */
export type MmSource = 'model' | 'ruler' | 'unknown';

export interface DeviceScreen {
  cssWidth: number;
  cssHeight: number;
  ratio: number;
  mm: { width: number; height: number } | null;
  mmSource: MmSource;
  model: string | null;
}

export interface Hello {
  /** Empty: the hub picks one ("phone-1", ...). */
  name: string;
  screen: DeviceScreen;
  plate: Plate;
  locked: boolean;
  fullscreen: boolean;
  /** The plate was changed by hand while the hub could not be reached: the device's plate wins. */
  changedAway: boolean;
}

/** What a host message carries: the core's message to a desktop page. */
export interface CoreMessage {
  seq: number;
  plate?: Partial<Plate>;
  locked?: boolean;
  fullscreen?: boolean;
}

export type HubMessage =
  | { type: 'welcome'; name: string; token: string | null; hub: string }
  | { type: 'load'; plate: Partial<Plate>; locked: boolean; fullscreen: boolean }
  | { type: 'message'; message: CoreMessage }
  | { type: 'reply'; id: number; value: unknown }
  | { type: 'reply'; id: number; error: string }
  | { type: 'removed' };

export type Reading = { message: HubMessage } | { error: string; tooLarge?: true };

/** Socket close codes the hub and the page use. */
export const closeCodes = Object.freeze({ tooLarge: 1009, refused: 4401, removed: 4403, full: 4409 } as const);

/** A device token: 64 hex digits. */
export const tokenSyntax = /^[0-9a-f]{64}$/;

/** A station name, as the host's controllers address it: 1 to 63 letters, digits, '-', '_' or '.'. */
export const stationNameSyntax = /^[A-Za-z0-9._-]{1,63}$/;

const encoder = new TextEncoder();

/** The UTF-8 size of a text, counted only where its length leaves the limit in doubt. */
export function withinBytes(text: string, limit: number): boolean {
  if (text.length > limit) return false;
  if (text.length * 3 <= limit) return true;
  return encoder.encode(text).length <= limit;
}

type Fields = Record<string, unknown>;
const isRecord = (value: unknown): value is Fields => typeof value === 'object' && value !== null && !Array.isArray(value);
const isSeq = (value: unknown): value is number => typeof value === 'number' && Number.isSafeInteger(value) && value >= 1;

/** A plate from the hub, taken only when every field is one the page knows, with a value it allows. */
function plateFrom(value: unknown, where: string): Partial<Plate> | string {
  const { plate, problems } = readPlate(value);
  return problems.length === 0 ? plate : `${where}: ${problems.join('; ')}`;
}

function optionalFlag(fields: Fields, key: string): boolean | undefined | null {
  const value = fields[key];
  if (value === undefined) return undefined;
  return typeof value === 'boolean' ? value : null;
}

function readCore(value: unknown): CoreMessage | string {
  if (!isRecord(value)) return 'a message without its record';
  if (!isSeq(value.seq)) return 'a message without a valid seq';
  const message: CoreMessage = { seq: value.seq };
  if (value.plate !== undefined) {
    const plate = plateFrom(value.plate, 'message plate');
    if (typeof plate === 'string') return plate;
    message.plate = plate;
  }
  for (const key of ['locked', 'fullscreen'] as const) {
    const flag = optionalFlag(value, key);
    if (flag === null) return `message ${key}: not true or false`;
    if (flag !== undefined) message[key] = flag;
  }
  return message;
}

function readFields(fields: Fields): HubMessage | string {
  switch (fields.type) {
    case 'welcome': {
      const { name, token, hub } = fields;
      if (typeof name !== 'string' || !stationNameSyntax.test(name)) return 'welcome: the name is not a station name';
      if (token !== undefined && (typeof token !== 'string' || !tokenSyntax.test(token))) return 'welcome: the token is not 64 hex digits';
      if (typeof hub !== 'string' || !stationNameSyntax.test(hub)) return "welcome: the hub's name is not a station name";
      return { type: 'welcome', name, token: token ?? null, hub };
    }
    case 'load': {
      const plate = plateFrom(fields.plate, 'load plate');
      if (typeof plate === 'string') return plate;
      if (typeof fields.locked !== 'boolean' || typeof fields.fullscreen !== 'boolean') return 'load: locked and fullscreen must be true or false';
      return { type: 'load', plate, locked: fields.locked, fullscreen: fields.fullscreen };
    }
    case 'message': {
      const message = readCore(fields.message);
      return typeof message === 'string' ? message : { type: 'message', message };
    }
    case 'reply': {
      if (!isSeq(fields.id)) return 'reply: without a valid id';
      if ('error' in fields) {
        return typeof fields.error === 'string' ? { type: 'reply', id: fields.id, error: fields.error } : 'reply: the error is not text';
      }
      return { type: 'reply', id: fields.id, value: fields.value ?? null };
    }
    case 'removed':
      return { type: 'removed' };
    default:
      return `unknown message type ${JSON.stringify(fields.type)?.slice(0, 40) ?? 'none'}`;
  }
}

/** Reads one message from the hub; anything too large, unparsable or unknown is an error, never a message. */
export function readHubMessage(data: unknown): Reading {
  if (typeof data !== 'string') return { error: 'a binary message' };
  if (!withinBytes(data, deviceLimits.messageBytes)) return { error: `a message over ${deviceLimits.messageBytes} bytes`, tooLarge: true };
  let parsed: unknown;
  try {
    parsed = JSON.parse(data);
  } catch {
    return { error: 'a message that is not JSON' };
  }
  if (!isRecord(parsed)) return { error: 'a message that is not a record' };
  const message = readFields(parsed);
  return typeof message === 'string' ? { error: message } : { message };
}

export const helloText = (hello: Hello): string => JSON.stringify({ type: 'hello', ...hello });

export const invokeText = (id: number, operation: string, args: object): string =>
  JSON.stringify({ type: 'invoke', id, operation, args });

export const screenText = (screen: DeviceScreen): string => JSON.stringify({ type: 'screen', screen });

export const fullscreenText = (fullscreen: boolean): string => JSON.stringify({ type: 'fullscreen', fullscreen });

/** The largest message the hub takes for an operation: a still may be larger than the rest. */
export const sendLimit = (operation: string): number => (operation === 'reportStill' ? deviceLimits.stillMessageBytes : deviceLimits.messageBytes);

/** The socket's offered protocol: a join code at the first join, the device token after. */
export function socketProtocol(credential: { code: string } | { token: string }): string {
  return 'code' in credential ? `quillora-join.${credential.code}` : `quillora-device.${credential.token}`;
}

/** A join code as the hub makes them: 8 of Crockford's base32 without I L O U, read in any case. */
export function readJoinCode(text: string): string | null {
  const code = text.toUpperCase();
  return /^[0-9A-HJKMNP-TV-Z]{8}$/.test(code) ? code : null;
}
