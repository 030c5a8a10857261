import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { distanceSyntax, shotLineSchema } from '../build/shotLineSchema.mjs';
import { defaultPlate, plateFields, readPlate, rememberedFields } from './plateRecord';
import * as table from './values';
import { colourSyntax, plateSettings } from './values';

interface Schema {
  properties: Record<string, unknown> & { plate: { required: string[]; properties: Record<string, Record<string, unknown>> } };
}

/** The shot log's format, which post tools read, as the build makes it from its template and the table. */
const template = JSON.parse(readFileSync(new URL('../../host/src/record/shot-line.schema.template.json', import.meta.url), 'utf8')) as Schema;
const schema = shotLineSchema(table, template) as Schema;
const platePart = schema.properties.plate;

/** What the schema must say of a field, from its row. */
function expectedSchema(row: (typeof plateSettings)[number]): Record<string, unknown> {
  if (typeof row.field !== 'string') return { type: 'boolean' };
  const value = row.value as unknown;
  if (value === 'colour') return { type: 'string', pattern: colourSyntax };
  if (Array.isArray(value)) return 'orNone' in row ? { type: ['string', 'null'], enum: [...value, null] } : { type: 'string', enum: [...value] };
  if (typeof value === 'object' && value !== null && 'percentMax' in value) {
    return expect.objectContaining({ type: ['string', 'null'], pattern: distanceSyntax });
  }
  const limits = value as { min: number; max: number };
  return { type: 'number', minimum: limits.min, maximum: limits.max };
}

describe('the table of the plate settings', () => {
  it('gives every field a default its own checks take', () => {
    expect(Object.keys(defaultPlate)).toEqual(plateFields);
    expect(readPlate(defaultPlate)).toEqual({ plate: defaultPlate, problems: [] });
    expect(rememberedFields).toEqual(plateFields);
  });

  it("makes the shot log's schema of the plate, field by field, and leaves the rest of its template as it is", () => {
    const { plate: made, ...others } = schema.properties;
    const { plate: given, ...written } = template.properties;
    expect(others).toEqual(written);
    expect({ ...made, required: undefined, properties: undefined }).toEqual({ ...given, required: undefined, properties: undefined });
    expect(platePart.required).toEqual(plateFields);
    expect(Object.keys(platePart.properties).sort()).toEqual([...plateFields].sort());
    for (const row of plateSettings) {
      const fields = typeof row.field === 'string' ? [row.field] : Object.values(row.field);
      for (const field of fields) expect(platePart.properties[field], field).toEqual(expectedSchema(row));
    }
  });

  it('names each setting once in each of its spellings', () => {
    for (const key of ['command', 'option'] as const) {
      const names = plateSettings.map((row) => row[key]);
      expect(new Set(names).size, key).toBe(names.length);
    }
    expect(new Set(plateFields).size).toBe(plateFields.length);
  });
});
