// Writes the shot log's JSON Schema from its template and the settings table:
//   node ui/build/shotLineSchema.mjs <values.ts> <shot-line.schema.template.json> <shot-line.schema.json>
// The template is the whole schema but the plate record's fields, which come from
// `plateSettings` so that a new setting is in the shot log's format by its row alone.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadTable } from './valuesHeader.mjs';

/** What a distance looks like in a record: "5%" or "12.5mm". */
export const distanceSyntax = '^\\d+(\\.\\d+)?(%|mm)$';

/** The schema of one setting's field from its row; a choice kept as flags has a boolean per flag. */
function fieldSchema(row, table) {
  const value = row.value;
  if (value === 'colour') return { type: 'string', pattern: table.colourSyntax };
  if (Array.isArray(value)) return row.orNone ? { type: ['string', 'null'], enum: [...value, null] } : { type: 'string', enum: [...value] };
  if ('percentMax' in value) {
    return {
      type: ['string', 'null'],
      pattern: distanceSyntax,
      description: `A percentage of the screen's shorter side up to ${value.percentMax} ("5%") or millimetres up to ${value.mmMax} ("12mm"); null: none.`,
    };
  }
  return { type: 'number', minimum: value.min, maximum: value.max };
}

/** The schema: the template with the plate record's required fields and properties made from the table. */
export function shotLineSchema(table, template) {
  const fields = table.plateSettings.flatMap((row) =>
    typeof row.field === 'string' ? [[row.field, fieldSchema(row, table)]] : Object.values(row.field).map((flag) => [flag, { type: 'boolean' }]),
  );
  const { additionalProperties, ...head } = template.properties.plate;
  const plate = { ...head, required: fields.map(([field]) => field), additionalProperties, properties: Object.fromEntries(fields) };
  return { ...template, properties: { ...template.properties, plate } };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [input, templateFile, output] = process.argv.slice(2);
  if (!input || !templateFile || !output) {
    console.error('usage: shotLineSchema.mjs <values.ts> <shot-line.schema.template.json> <shot-line.schema.json>');
    process.exit(2);
  }
  const schema = shotLineSchema(await loadTable(input), JSON.parse(readFileSync(templateFile, 'utf8')));
  mkdirSync(dirname(output), { recursive: true });
  writeFileSync(output, `${JSON.stringify(schema, null, 2)}\n`);
}
