/** A distance's limits as the table gives them (values.ts): percent of the shorter side, or millimetres. */
export interface DistanceLimits {
  readonly percentMax: number;
  readonly mmMax: number;
  /** Whole steps of 1 / stepsPerUnit; 0: any fraction. */
  readonly stepsPerUnit: number;
}

/** A distance from the screen's edges as the page keeps it: a percentage of its shorter side, or millimetres. */
export type Distance = `${number}%` | `${number}mm`;

export interface DistanceAmount {
  amount: number;
  unit: '%' | 'mm';
}

const syntax = /^(\d+(?:\.\d+)?)(%|mm)$/;

/** A distance's amount and unit, or null for a text that is not one. */
export function readDistance(text: string): DistanceAmount | null {
  const match = syntax.exec(text);
  return match ? { amount: Number(match[1]), unit: match[2] as DistanceAmount['unit'] } : null;
}

/** A distance within its limits and on its step, in its one spelling ("12.5mm"), or undefined. */
export function checkDistance(value: unknown, limits: DistanceLimits): Distance | undefined {
  const read = typeof value === 'string' ? readDistance(value) : null;
  if (!read || read.amount > (read.unit === 'mm' ? limits.mmMax : limits.percentMax)) return undefined;
  if (limits.stepsPerUnit === 0) return `${read.amount}${read.unit}` as Distance;
  const steps = read.amount * limits.stepsPerUnit;
  if (Math.abs(steps - Math.round(steps)) > 1e-6) return undefined;
  return `${Math.round(steps) / limits.stepsPerUnit}${read.unit}` as Distance;
}
