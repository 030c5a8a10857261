// Writes the host's copy of the interface's value table (ui/plate/values.ts) as a C++ header:
//   node ui/build/valuesHeader.mjs <values.ts> <header.hpp>
// Each export becomes a constant of `quillora::values` named k<Export>: a number a double,
// a text a std::string_view, a list of texts a std::array of them, a list of records or a
// record a struct of its own (fields in snake case; null stands for an absent text).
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

/** The header for the exports of a table; `source` names the table in its first line. */
export function valuesHeader(table, source) {
  const constants = Object.entries(table).map(([name, value]) => constant(name, value));
  return (
    `// Generated from ${source} by ui/build/valuesHeader.mjs: change the table there.\n` +
    '#pragma once\n\n#include <array>\n#include <optional>\n#include <string_view>\n\n' +
    `namespace quillora::values {\n\n${constants.join('\n')}\n}  // namespace quillora::values\n`
  );
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [input, output] = process.argv.slice(2);
  if (!input || !output) {
    console.error('usage: valuesHeader.mjs <values.ts> <header.hpp>');
    process.exit(2);
  }
  const header = valuesHeader(await loadTable(input), input.replace(/^.*\/(ui\/)/, '$1'));
  mkdirSync(dirname(output), { recursive: true });
  writeFileSync(output, header);
}
