/*
 * Joining devices (phones and tablets) to this station, its hub, as the host reports it in
 * set control's status: the join code with its address and QR code, and the devices known.
 * The same report reaches the control page over the network, so every field is checked.
 */

/** The code a device joins with, while the hub's HTTP server listens. */
export interface JoinCode {
  /** "http://192.168.1.20:9080/join/K7Q2M4XP", what the QR code encodes. */
  address: string;
  code: string;
  /** Rows of the QR code, '1' dark and '0' light; empty when the host gave none that can be drawn. */
  qr: string[];
  /** When the code is refused ("2027-01-04T10:40:00Z"), when the host says. */
  expires: string | null;
}

/** A device the hub knows, online or away. */
export interface Device {
  name: string;
  online: boolean;
  /** Its screen in CSS pixels, when it said. */
  screen: { cssWidth: number; cssHeight: number } | null;
}

/** The most devices a hub knows; a longer list is not a hub's. */
export const maxDevices = 64;
/** Modules of the largest QR code (version 40). */
const maxQrSide = 177;

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** Crockford base32 without I L O U, eight characters, as the hub makes codes. */
const joinCodeSyntax = /^[0-9A-HJKMNP-TV-Z]{8}$/;
// An address literal with its port: the join address is never a name someone else can answer for.
const joinAddressSyntax = /^http:\/\/(\d{1,3}(\.\d{1,3}){3}|\[[0-9A-Fa-f:.]+\]):\d{1,5}\/join\/([0-9A-Z]{8})$/;

/**
 * A station's name as the host accepts it (letters, digits, '-', '_', '.', up to 63), and not
 * only dots, which would climb out of `/plates/<name>/` in a request's path.
 */
export function validDeviceName(name: unknown): name is string {
  return typeof name === 'string' && /^[A-Za-z0-9_.-]{1,63}$/.test(name) && !/^\.+$/.test(name);
}

/** The rows of a QR code, or none when they are not a square of '0' and '1' a QR code can be. */
export function readQrRows(value: unknown): string[] {
  if (!Array.isArray(value) || value.length === 0 || value.length > maxQrSide) return [];
  const rows = value.filter((row): row is string => typeof row === 'string' && /^[01]+$/.test(row));
  return rows.length === value.length && rows.every((row) => row.length === rows.length) ? rows : [];
}

/** The join code of a status, or null when there is none or it is not well formed. */
export function readJoin(value: unknown): JoinCode | null {
  if (!isRecord(value) || typeof value.code !== 'string' || typeof value.address !== 'string') return null;
  const code = value.code;
  const address = joinAddressSyntax.exec(value.address);
  if (!joinCodeSyntax.test(code) || !address || address[3] !== code) return null;
  return { address: value.address, code, qr: readQrRows(value.qr), expires: typeof value.expires === 'string' ? value.expires : null };
}

const dayMs = 86_400_000;
const localDay = (at: number) => {
  const date = new Date(at);
  return Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) / dayMs;
};

/**
 * How long the code admits devices, in local time ("Valid until 10:40 tomorrow"), or that it
 * no longer does; null when the host gives no end it can be read from.
 */
export function joinValidity(join: JoinCode, now: number): string | null {
  const end = join.expires === null ? Number.NaN : Date.parse(join.expires);
  if (Number.isNaN(end)) return null;
  if (end <= now) return 'This code has expired: press "New join code"';
  const time = new Date(end);
  const clock = [time.getHours(), time.getMinutes()].map((n) => String(n).padStart(2, '0')).join(':');
  const days = localDay(end) - localDay(now);
  const day = days === 0 ? '' : days === 1 ? ' tomorrow' : ` on ${time.getFullYear()}-${String(time.getMonth() + 1).padStart(2, '0')}-${String(time.getDate()).padStart(2, '0')}`;
  return `Valid until ${clock}${day}`;
}

const cssLength = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0 && value <= 100_000;

/** One device of a status's list, or null when it is not one. */
export function readDevice(value: unknown): Device | null {
  if (!isRecord(value) || !validDeviceName(value.name) || typeof value.online !== 'boolean') return null;
  const screen = isRecord(value.screen) && cssLength(value.screen.cssWidth) && cssLength(value.screen.cssHeight) ? { cssWidth: value.screen.cssWidth, cssHeight: value.screen.cssHeight } : null;
  return { name: value.name, online: value.online, screen };
}

/** The devices of a status, by name, each once; entries that are not devices are left out. */
export function readDevices(value: unknown): Device[] {
  if (!Array.isArray(value)) return [];
  const devices = new Map<string, Device>();
  for (const entry of value.slice(0, maxDevices)) {
    const device = readDevice(entry);
    if (device && !devices.has(device.name)) devices.set(device.name, device);
  }
  return [...devices.values()].sort((a, b) => a.name.localeCompare(b.name));
}

/** "Online, 390 × 844" or "Away": a device's line beside its name. */
export function deviceLine(device: Device): string {
  const screen = device.screen ? `, ${Math.round(device.screen.cssWidth)} × ${Math.round(device.screen.cssHeight)}` : '';
  return device.online ? `Online${screen}` : 'Away';
}
