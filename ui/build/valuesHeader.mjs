// Writes the host's copy of the interface's value table (ui/plate/values.ts) as C++ headers:
//   node ui/build/valuesHeader.mjs <values.ts> <values.hpp> <settings.hpp>
// In the first, each export becomes a constant of `quillora::values` named k<Export>: a number
// a double, a text a std::string_view, a list of texts a std::array of them, a list of records
// or a record a struct of its own (fields in snake case; null stands for an absent text). The
// second declares the plate's record and the commands from the setting tables (`plateSettings`
// and `screenCommands`), for the algorithms of host/src/app/ to work over.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

/** The exports of a value table written in TypeScript. */
export async function loadTable(file) {
  const { outputText } = ts.transpileModule(readFileSync(file, 'utf8'), {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
    fileName: file,
  });
  // Plain data: an import would make the host's copy depend on more than this one file.
  if (/^\s*import\b/m.test(outputText)) throw new Error(`${file} must not import anything`);
  return { ...(await import('data:text/javascript;base64,' + Buffer.from(outputText).toString('base64'))) };
}

const pascal = (name) => name[0].toUpperCase() + name.slice(1);
const snake = (name) => name.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase());
const quote = (text) => JSON.stringify(text);
const isRecord = (value) => typeof value === 'object' && value !== null && !Array.isArray(value);

function scalar(value, where) {
  if (typeof value === 'string') return { type: 'std::string_view', text: quote(value) };
  if (typeof value === 'number' && Number.isFinite(value)) return { type: 'double', text: String(value) };
  if (typeof value === 'boolean') return { type: 'bool', text: String(value) };
  if (value === null) return { type: 'std::optional<std::string_view>', text: 'std::nullopt' };
  throw new Error(`${where}: ${JSON.stringify(value) ?? String(value)} has no C++ form`);
}

/** A struct named `name` with the fields of `record`, and the initialiser of one such record. */
function struct(name, record, where) {
  const fields = Object.entries(record).map(([key, value]) => ({ key, ...scalar(value, `${where}.${key}`) }));
  return {
    declaration: `struct ${name} {\n${fields.map((f) => `  ${f.type} ${snake(f.key)};\n`).join('')}};\n`,
    keys: fields.map((f) => f.key).join(),
    initialiser: (r) => `{${fields.map((f) => scalar(r[f.key], `${where}.${f.key}`).text).join(', ')}}`,
  };
}

function constant(name, value) {
  const id = 'k' + pascal(name);
  if (Array.isArray(value) && value.every((v) => typeof v === 'string')) {
    return `inline constexpr std::array<std::string_view, ${value.length}> ${id} = {${value.map(quote).join(', ')}};\n`;
  }
  if (Array.isArray(value) && value.length > 0 && value.every(isRecord)) {
    const entry = struct(pascal(name) + 'Entry', value[0], name);
    if (value.some((r) => Object.keys(r).join() !== entry.keys)) throw new Error(`${name}: entries differ in their fields`);
    const rows = value.map((r) => `    ${entry.initialiser(r)},\n`).join('');
    return `${entry.declaration}\ninline constexpr std::array<${pascal(name)}Entry, ${value.length}> ${id} = {{\n${rows}}};\n`;
  }
  if (isRecord(value)) {
    const record = struct(pascal(name), value, name);
    return `${record.declaration}\ninline constexpr ${pascal(name)} ${id} = ${record.initialiser(value)};\n`;
  }
  const { type, text } = scalar(value, name);
  return `inline constexpr ${type} ${id} = ${text};\n`;
}

/** The tables that declare settings and commands rather than values. */
const settingTables = ['plateSettings', 'screenCommands'];

/** The header for the exports of a table; `source` names the table in its first line. */
export function valuesHeader(table, source) {
  const constants = Object.entries(table)
    .filter(([name]) => !settingTables.includes(name))
    .map(([name, value]) => constant(name, value));
  return (
    `// Generated from ${source} by ui/build/valuesHeader.mjs: change the table there.\n` +
    '#pragma once\n\n#include <array>\n#include <optional>\n#include <string_view>\n\n' +
    `namespace quillora::values {\n\n${constants.join('\n')}\n}  // namespace quillora::values\n`
  );
}

const camel = (name) => name.replace(/-(.)/g, (_, c) => c.toUpperCase());

/** A setting's C++ type and the initialiser of its default. */
function settingType(row, table) {
  const where = `plateSettings ${row.command}`;
  if (row.value === 'colour') return { type: 'Colour', initialiser: quote(row.default) };
  const name = Object.keys(table).find((key) => table[key] === row.value);
  if (name === undefined) throw new Error(`${where}: its value must be "colour" or one of the table's exports`);
  if (Array.isArray(row.value)) {
    const type = `Choice<values::k${pascal(name)}${row.orNone ? ', true' : ''}>`;
    return { type, initialiser: quote(row.default === null && row.orNone ? 'none' : row.default) };
  }
  if ('percentMax' in row.value) {
    if (row.default !== null || !row.orNone) throw new Error(`${where}: a distance's default is none`);
    return { type: `Distance<values::k${pascal(name)}, true>`, initialiser: quote('none') };
  }
  return { type: `Number<values::k${pascal(name)}>`, initialiser: String(row.default) };
}

/**
 * The header of the plate's record and the commands: the Plate and PlateChange structs, each
 * command's row and type, the Command variant and a visitor over the settings, all in the
 * table's order.
 */
export function settingsHeader(table, source) {
  const settings = table.plateSettings.map((row) => ({ ...row, member: snake(camel(row.command)), ...settingType(row, table) }));
  const flags = settings
    .filter((s) => typeof s.field !== 'string')
    .map((s) => {
      const names = s.value.map((id) => s.field[id] ?? '');
      return { ...s, flags: `k${pascal(camel(s.command))}Flags`, names };
    });
  const flagsOf = (s) => flags.find((f) => f.command === s.command)?.flags ?? '{}';
  const rows = [
    ...settings.map((s) =>
      [s.command, s.option, s.placeholder, s.help, typeof s.field === 'string' ? s.field : ''].map(quote).join(', ') +
      `, ${flagsOf(s)}, ${s.remembered}`,
    ),
    ...table.screenCommands.map((c) => [c.command, c.option ?? '', '', c.help ?? '', ''].map(quote).join(', ') + ', {}, false'),
  ];
  const types = [
    ...settings.map((s) => ({ name: `Set${pascal(camel(s.command))}`, is: `Set<&Plate::${s.member}, &PlateChange::${s.member}>` })),
    ...table.screenCommands.map((c, i) =>
      c.value === 'flag' ? { name: `Set${pascal(camel(c.command))}`, is: `Flag<${i}>` } : { name: pascal(camel(c.command)), is: `Action<${i}>` },
    ),
  ];
  const members = (field) => settings.map((s) => `  ${field(s)} ${s.member};\n`).join('');
  return (
    `// Generated from ${source} by ui/build/valuesHeader.mjs: change the table there.\n` +
    '#pragma once\n\n#include <array>\n#include <optional>\n#include <string_view>\n#include <variant>\n\n' +
    '#include "app/setting.hpp"\n#include "plate_values.hpp"\n\nnamespace quillora::app {\n\n' +
    '// The whole plate, each setting at its default.\nstruct Plate {\n' +
    settings.map((s) => `  ${s.type} ${s.member}{${s.initialiser}};\n`).join('') +
    '  friend bool operator==(const Plate&, const Plate&) = default;\n};\n\n' +
    '// Part of a plate; a setting left out stays as it is.\nstruct PlateChange {\n' +
    members((s) => `std::optional<${s.type}>`) +
    '  friend bool operator==(const PlateChange&, const PlateChange&) = default;\n};\n\n' +
    flags.map((f) => `inline constexpr std::array<std::string_view, ${f.names.length}> ${f.flags} = {${f.names.map(quote).join(', ')}};\n`).join('') +
    `\n// Every command's row, the plate's settings first, in the order of Command's types.\n` +
    `inline constexpr std::array<CommandRow, ${rows.length}> kCommands = {{\n${rows.map((r) => `    {${r}},\n`).join('')}}};\n\n` +
    types.map((t) => `using ${t.name} = ${t.is};\n`).join('') +
    `\nusing Command = std::variant<${types.map((t) => t.name).join(', ')}>;\n\n` +
    '// Calls visit(row, plate field, change field) for each setting, in the table\'s order.\n' +
    'template <typename Visit>\nconstexpr void for_each_setting(Visit&& visit) {\n' +
    settings.map((s, i) => `  visit(kCommands[${i}], &Plate::${s.member}, &PlateChange::${s.member});\n`).join('') +
    '}\n\n}  // namespace quillora::app\n'
  );
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [input, values, settings] = process.argv.slice(2);
  if (!input || !values || !settings) {
    console.error('usage: valuesHeader.mjs <values.ts> <values.hpp> <settings.hpp>');
    process.exit(2);
  }
  const table = await loadTable(input);
  const source = input.replace(/^.*\/(ui\/)/, '$1');
  for (const [output, header] of [
    [values, valuesHeader(table, source)],
    [settings, settingsHeader(table, source)],
  ]) {
    mkdirSync(dirname(output), { recursive: true });
    writeFileSync(output, header);
  }
}
