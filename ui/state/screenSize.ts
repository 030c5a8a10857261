import { isBelievable, type ScreenPixels } from '../units/realSize';
import { createObservable, useObservable } from './observable';
import { storageOf } from './environment';
import { startRecordGlobal } from './startup';

/**
 * The screen the plate is on and how big its pixels are: reported by the monitor (the host
 * says so at start, and whether the report is believable) or measured with the ruler and
 * remembered for that screen. Phones and tablets are told no physical size; they are
 * measured the same way.
 */
export interface ScreenIdentity {
  /** Remembers a measurement: the make, the model and the size in device pixels. */
  key: string;
  /** The whole screen in device pixels. */
  pixels: ScreenPixels;
  /** Millimetres per device pixel as the monitor reports them, when believable. */
  reported: number | null;
}

export type SizeSource = 'reported' | 'measured';

export interface ScreenSize {
  screen: ScreenIdentity;
  /** Millimetres per device pixel, or null: unknown until measured. */
  mmPerDevicePx: number | null;
  source: SizeSource | null;
}

/** The web-storage key of the measured screens, beside the remembered plate. */
export const screensStorageKey = 'quillora.screens';
const recordKind = 'quillora-screens';
const recordVersion = 1;

type Measured = Record<string, number>;

interface StartMonitor {
  name?: unknown;
  manufacturer?: unknown;
  width?: unknown;
  height?: unknown;
  scale?: unknown;
  widthMm?: unknown;
  plausible?: unknown;
}

const positive = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

/** The screen as the host describes it at start; null in a plain browser or for a bad record. */
export function hostScreen(scope: Record<string, unknown>): ScreenIdentity | null {
  const record = scope[startRecordGlobal];
  const monitor = (typeof record === 'object' && record !== null ? (record as { monitor?: unknown }).monitor : undefined) as
    | StartMonitor
    | undefined;
  if (typeof monitor !== 'object' || monitor === null) return null;
  const { name, manufacturer, width, height, scale, widthMm, plausible } = monitor;
  if (!positive(width) || !positive(height) || !positive(scale)) return null;
  const pixels = { width: width * scale, height: height * scale };
  const reported = plausible === true && positive(widthMm) ? widthMm / pixels.width : null;
  return {
    key: `${String(manufacturer ?? '')}|${String(name ?? '')}|${pixels.width}x${pixels.height}`,
    pixels,
    reported,
  };
}

/** A browser's screen: its size in device pixels, long side first so a turned phone stays the same screen. */
export function browserScreen(screen: { width: number; height: number }, ratio: number): ScreenIdentity {
  const sides = [Math.round(screen.width * ratio), Math.round(screen.height * ratio)];
  return {
    key: `browser|${Math.max(...sides)}x${Math.min(...sides)}`,
    pixels: { width: sides[0], height: sides[1] },
    reported: null,
  };
}

/** The measured screens from storage; a damaged or foreign record gives none. */
export function decodeMeasured(text: string | null): Measured {
  if (text === null) return {};
  try {
    const record: unknown = JSON.parse(text);
    if (typeof record !== 'object' || record === null) return {};
    const { kind, version, screens } = record as { kind?: unknown; version?: unknown; screens?: unknown };
    if (kind !== recordKind || version !== recordVersion || typeof screens !== 'object' || screens === null) return {};
    const measured: Measured = {};
    for (const [key, value] of Object.entries(screens)) {
      if (positive(value) && isBelievable(value)) measured[key] = value;
    }
    return measured;
  } catch {
    return {};
  }
}

export function encodeMeasured(measured: Measured): string {
  return JSON.stringify({ kind: recordKind, version: recordVersion, screens: measured });
}

/** A measurement wins over the monitor's report; nothing known is null. */
export function sizeOf(screen: ScreenIdentity, measured: Measured): ScreenSize {
  const mm = measured[screen.key];
  if (mm !== undefined) return { screen, mmPerDevicePx: mm, source: 'measured' };
  if (screen.reported !== null) return { screen, mmPerDevicePx: screen.reported, source: 'reported' };
  return { screen, mmPerDevicePx: null, source: null };
}

interface Scope {
  localStorage?: Storage;
  screen?: { width: number; height: number };
  devicePixelRatio?: number;
}

/**
 * The screen size for this page: read once, changed by `measure`, which remembers the
 * measurement for this screen (one console line when storage refuses it).
 */
export function createScreenSizes(scope: Scope & Record<string, unknown>, log: (line: string) => void = console.warn) {
  const storage = storageOf(scope);
  let measured: Measured = {};
  try {
    measured = decodeMeasured(storage?.getItem(screensStorageKey) ?? null);
  } catch {
    measured = {};
  }
  const screen = hostScreen(scope) ?? browserScreen(scope.screen ?? { width: 0, height: 0 }, scope.devicePixelRatio ?? 1);
  const size = createObservable(sizeOf(screen, measured));
  return {
    current: size.current,
    /** Takes a measurement; one no screen could have is refused (false). */
    measure(mmPerDevicePx: number): boolean {
      if (!positive(mmPerDevicePx) || !isBelievable(mmPerDevicePx)) return false;
      measured = { ...measured, [screen.key]: mmPerDevicePx };
      try {
        storage?.setItem(screensStorageKey, encodeMeasured(measured));
      } catch (error) {
        log(`quillora: the screen's size could not be remembered: ${String(error)}`);
      }
      size.set(sizeOf(screen, measured));
      return true;
    },
    subscribe: size.subscribe,
  };
}

export type ScreenSizes = ReturnType<typeof createScreenSizes>;

let pageSizes: ScreenSizes | null = null;

/** This page's screen sizes, made on first use. */
export function screenSizes(): ScreenSizes {
  pageSizes ??= createScreenSizes(globalThis as unknown as Scope & Record<string, unknown>);
  return pageSizes;
}

/** The screen size, followed as it is measured. */
export function useScreenSize(): ScreenSize {
  return useObservable(screenSizes());
}
