import { checkDistance, type Distance, type DistanceLimits } from './distance';
import { parseHexColour, rgbToHex } from './keyColour';
import { plateSettings, scrollModes } from './values';

/** One row of the table of the plate's settings (values.ts). */
export type PlateSetting = (typeof plateSettings)[number];

/** What a row's setting holds: a colour text, a number, one of its ids or a distance (or null for none). */
export type SettingValue<R extends PlateSetting> = R['value'] extends 'colour'
  ? string
  : R['value'] extends readonly (infer Id)[]
    ? Id | (R extends { orNone: true } ? null : never)
    : R['value'] extends DistanceLimits
      ? Distance | null
      : number;

type FlagNames<R> = R extends { field: infer F } ? (F extends string ? never : F[keyof F]) : never;

/**
 * Everything the screen shows, by the names the page's store keeps (and remembers, and the
 * host's start record and the shot log use): one field per setting, and a choice kept as flags
 * (endless scrolling) as one boolean per flag. A type rather than an interface, so that a
 * record built field by field converts to it.
 */
export type Plate = { -readonly [R in PlateSetting as R['field'] extends string ? R['field'] : never]: SettingValue<R> } & {
  -readonly [F in FlagNames<PlateSetting>]: boolean;
};

export type PlateField = keyof Plate;

/** Endless scrolling: off, or the direction the markers move in. */
export type ScrollMode = (typeof scrollModes)[number];

const scrollSetting = plateSettings.find((row) => row.command === 'scroll')!;
const scrollFlags = scrollSetting.field;

/** The endless scrolling a plate shows, from the two flags the store keeps: the one place they are read. */
export function scrollOf(plate: Readonly<Pick<Plate, FlagNames<PlateSetting>>>): ScrollMode {
  return scrollModes.find((mode) => mode !== 'none' && plate[scrollFlags[mode]]) ?? 'none';
}

/** The store's two flags for a scroll mode: the one place they are written. */
export function scrollFields(mode: ScrollMode): Pick<Plate, FlagNames<PlateSetting>> {
  return { [scrollFlags.vertical]: mode === 'vertical', [scrollFlags.horizontal]: mode === 'horizontal' } as Pick<
    Plate,
    FlagNames<PlateSetting>
  >;
}

/** A setting's fields in the page's record, one or one per flag. */
const fieldsOf = (row: PlateSetting): PlateField[] =>
  typeof row.field === 'string' ? [row.field as PlateField] : (Object.values(row.field) as PlateField[]);

/** The fields of the plate, in the table's order. */
export const plateFields: readonly PlateField[] = Object.freeze(plateSettings.flatMap(fieldsOf));

/** The fields the next start brings back. */
export const rememberedFields: readonly PlateField[] = Object.freeze(
  plateSettings.filter((row) => row.remembered).flatMap(fieldsOf),
);

/** What the plate shows when nothing else is asked for or remembered. */
export const defaultPlate: Readonly<Plate> = Object.freeze(
  Object.assign(
    {},
    ...plateSettings.map((row) =>
      typeof row.field === 'string' ? { [row.field]: row.default } : scrollFields(row.default as ScrollMode),
    ),
  ) as Plate,
);

/** A value as it may be taken, or undefined when it may not. */
type Check = (value: unknown) => unknown;

/** A colour in its one spelling, "#rrggbb" in lower case, whatever form was remembered. */
const hexColour: Check = (value) => {
  const rgb = typeof value === 'string' ? parseHexColour(value) : null;
  return rgb ? rgbToHex(rgb) : undefined;
};

/** A number within a setting's limits, on its exact step (a third of a stop as thirds, never −0). */
function inLimits(limits: { min: number; max: number; stepsPerUnit: number }): Check {
  return (value) => {
    if (typeof value !== 'number' || !(value >= limits.min && value <= limits.max)) return undefined;
    if (limits.stepsPerUnit === 0) return value;
    const steps = value * limits.stepsPerUnit;
    if (Math.abs(steps - Math.round(steps)) > 1e-6) return undefined;
    const whole = Math.round(steps);
    return whole === 0 ? 0 : whole / limits.stepsPerUnit;
  };
}

/** A setting's check, made from its row: a colour, a number in its limits, one of its ids, a distance. */
function valueCheck(row: PlateSetting): Check {
  const value = row.value as PlateSetting['value'];
  if (value === 'colour') return hexColour;
  if (Array.isArray(value)) {
    const ids = value as readonly string[];
    return (v) => ((v === null && 'orNone' in row) || (typeof v === 'string' && ids.includes(v)) ? v : undefined);
  }
  if ('percentMax' in (value as object)) {
    return (v) => (v === null && 'orNone' in row ? null : checkDistance(v, value as unknown as DistanceLimits));
  }
  return inLimits(value as { min: number; max: number; stepsPerUnit: number });
}

/** Each field's check; a choice kept as flags is a boolean per flag. */
const checks = Object.fromEntries(
  plateSettings.flatMap((row): [PlateField, Check][] =>
    typeof row.field === 'string'
      ? [[row.field as PlateField, valueCheck(row)]]
      : fieldsOf(row).map((field) => [field, (v: unknown) => (typeof v === 'boolean' ? v : undefined)]),
  ),
) as Record<PlateField, Check>;

/** The settings by their commands' names, as commands and the servers' state give them. */
export type CommandState = { -readonly [R in PlateSetting as R['command']]: SettingValue<R> };
export type SettingCommand = keyof CommandState;

/** A setting's value as a command or the servers' state gives it, or undefined when its row refuses it. */
export function readCommandValue<C extends SettingCommand>(command: C, value: unknown): CommandState[C] | undefined {
  const row = plateSettings.find((setting) => setting.command === command);
  return row ? (valueCheck(row)(value) as CommandState[C] | undefined) : undefined;
}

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
 * Reads a remembered plate: keeps each valid field, drops each invalid or unknown one with a
 * problem text, and never throws. Of the flags kept for one choice, at most one may be on.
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
  for (const row of plateSettings) {
    if (typeof row.field === 'string') continue;
    const flags = fieldsOf(row);
    if (flags.filter((flag) => plate[flag] === true).length < 2) continue;
    for (const flag of flags) delete plate[flag];
    problems.push(`${flags.join(' and ')} are both on`);
  }
  return { plate: plate as Partial<Plate>, problems };
}

/** The plate fields of a whole state. */
export function plateOf(state: Readonly<Plate>): Plate {
  const plate: Record<string, unknown> = {};
  for (const field of plateFields) plate[field] = state[field];
  return plate as Plate;
}
