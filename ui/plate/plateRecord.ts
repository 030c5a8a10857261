import { patterns } from './layouts';
import { markerSizeMax, markerSizeMin, markerTypes } from './markerTypes';
import { keyStopsMin, keyStopsPerStop, parseHexColour, rgbToHex, snapKeyStops } from './keyColour';
import { charts } from './values';

/**
 * Everything the screen shows: what a start remembers and a start record may set. A type
 * rather than an interface, so that a record built field by field converts to it.
 */
export type Plate = {
  iconName: string;
  /** The chosen key colour, before dimming. */
  backgroundColor: string;
  /** Dimming of the key in stops, 0 to −3 in thirds; the screen shows `shownKeyColour`. */
  keyBrightness: number;
  backgroundPattern: string | null;
  iconColor: string;
  iconSize: number;
  markersPattern: string;
  infiniteScroll: boolean;
  infiniteScrollHorizontal: boolean;
};

/** The fields of the plate, in the order a report lists them. */
export const plateFields = [
  'backgroundColor',
  'keyBrightness',
  'backgroundPattern',
  'iconColor',
  'iconName',
  'iconSize',
  'markersPattern',
  'infiniteScroll',
  'infiniteScrollHorizontal',
] as const satisfies readonly (keyof Plate)[];

export type PlateField = (typeof plateFields)[number];

/** A field's value as it may be taken, or undefined when it may not. */
type Check<T> = (value: unknown) => T | undefined;

/** A colour in its one spelling, "#rrggbb" in lower case, whatever form was remembered. */
const hexColour: Check<string> = (v) => {
  const rgb = typeof v === 'string' ? parseHexColour(v) : null;
  return rgb ? rgbToHex(rgb) : undefined;
};
const oneOf =
  (ids: readonly string[]): Check<string> =>
  (v) =>
    typeof v === 'string' && ids.includes(v) ? v : undefined;
const flag: Check<boolean> = (v) => (typeof v === 'boolean' ? v : undefined);

/** A whole number of thirds of a stop between 0 and −3. */
const keyStops: Check<number> = (v) => {
  if (typeof v !== 'number' || !(v <= 0 && v >= keyStopsMin)) return undefined;
  const thirds = v * keyStopsPerStop;
  return Math.abs(thirds - Math.round(thirds)) < 1e-6 ? snapKeyStops(v) : undefined;
};

const checks: { [F in PlateField]: Check<Plate[F]> } = {
  backgroundColor: hexColour,
  keyBrightness: keyStops,
  backgroundPattern: (v) => (v === null ? null : oneOf(charts)(v)),
  iconColor: hexColour,
  iconName: oneOf(markerTypes),
  iconSize: (v) => (typeof v === 'number' && v >= markerSizeMin && v <= markerSizeMax ? v : undefined),
  markersPattern: (v) => (typeof v === 'string' && Object.hasOwn(patterns, v) ? v : undefined),
  infiniteScroll: flag,
  infiniteScrollHorizontal: flag,
};

const isPlateField = (key: string): key is PlateField => Object.hasOwn(checks, key);

/** A value as a short text for a problem report. */
function quote(value: unknown): string {
  let text: string;
  try {
    text = JSON.stringify(value) ?? String(value);
  } catch {
    text = String(value);
  }
  return text.length > 40 ? `${text.slice(0, 37)}...` : text;
}

export interface PlateReading {
  /** Every field that was present and valid; absent and invalid fields are left out. */
  plate: Partial<Plate>;
  /** One short text per field that was left out, or for a value that is no record at all. */
  problems: string[];
}

/**
 * Reads a plate from outside data (a stored record, a start record): keeps each valid
 * field, drops each invalid or unknown one with a problem text, and never throws.
 */
export function readPlate(value: unknown): PlateReading {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return { plate: {}, problems: [`not a record: ${quote(value)}`] };
  }
  const plate: Record<string, unknown> = {};
  const problems: string[] = [];
  for (const [key, raw] of Object.entries(value)) {
    if (!isPlateField(key)) {
      problems.push(`unknown field ${quote(key)}`);
      continue;
    }
    const taken = checks[key](raw);
    if (taken === undefined) problems.push(`${key}: ${quote(raw)} is not allowed`);
    else plate[key] = taken;
  }
  if (plate.infiniteScroll === true && plate.infiniteScrollHorizontal === true) {
    delete plate.infiniteScroll;
    delete plate.infiniteScrollHorizontal;
    problems.push('infiniteScroll and infiniteScrollHorizontal are both on');
  }
  return { plate: plate as Partial<Plate>, problems };
}

/** The plate fields of a whole state. */
export function plateOf(state: Readonly<Plate>): Plate {
  const plate: Record<string, unknown> = {};
  for (const field of plateFields) plate[field] = state[field];
  return plate as Plate;
}
