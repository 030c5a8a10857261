import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { loadTable, settingsHeader, valuesHeader } from './valuesHeader.mjs';

describe('the C++ copy of the value table', () => {
  it('gives every kind of value its C++ form', () => {
    const green = '#009933';
    const header = valuesHeader(
      {
        palette: [
          { name: 'green', colour: green },
          { name: 'blue', colour: '#0047BB' },
        ],
        layouts: ['pattern1', 'none'],
        markerSize: { min: 10, max: 100 },
        defaultPlate: { backgroundColor: green, backgroundPattern: null, iconSize: 50.5, infiniteScroll: false },
        limit: -3,
        label: 'say "hi"',
      },
      'ui/plate/values.ts',
    );
    for (const line of [
      '// Generated from ui/plate/values.ts',
      'namespace quillora::values {',
      'struct PaletteEntry {\n  std::string_view name;\n  std::string_view colour;\n};',
      'inline constexpr std::array<PaletteEntry, 2> kPalette = {{\n    {"green", "#009933"},\n    {"blue", "#0047BB"},\n}};',
      'inline constexpr std::array<std::string_view, 2> kLayouts = {"pattern1", "none"};',
      'inline constexpr MarkerSize kMarkerSize = {10, 100};',
      '  std::optional<std::string_view> background_pattern;\n  double icon_size;\n  bool infinite_scroll;\n',
      'inline constexpr DefaultPlate kDefaultPlate = {"#009933", std::nullopt, 50.5, false};',
      'inline constexpr double kLimit = -3;',
      'inline constexpr std::string_view kLabel = "say \\"hi\\"";',
    ]) {
      expect(header).toContain(line);
    }
  });

  it.each([
    ['a value with no C++ form', { f: { when: undefined } }, /f\.when: undefined has no C\+\+ form/],
    ['records that differ in their fields', { p: [{ a: 1 }, { b: 2 }] }, /p: entries differ in their fields/],
  ])('refuses a table with %s', (_, table, message) => {
    expect(() => valuesHeader(table, 'values.ts')).toThrow(message);
  });

  it('reads a TypeScript table and refuses one that imports', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'quillora-values-'));
    try {
      writeFileSync(join(folder, 'plain.ts'), "const n: number = 3;\nexport const sizes = { min: n } as const;\n");
      writeFileSync(join(folder, 'importing.ts'), "import { n } from './plain';\nexport const m = n;\n");
      expect(await loadTable(join(folder, 'plain.ts'))).toEqual({ sizes: { min: 3 } });
      await expect(loadTable(join(folder, 'importing.ts'))).rejects.toThrow(/must not import/);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it('declares each setting with its type and default, and a flag per id where the page keeps flags', () => {
    const modes = ['up', 'none'];
    const size = { min: 1, max: 9, stepsPerUnit: 0, unit: '' };
    const gap = { percentMax: 20, mmMax: 50, stepsPerUnit: 10 };
    const row = { option: '--x', placeholder: 'X', help: 'x', remembered: true };
    const table = {
      modes,
      size,
      gap,
      plateSettings: [
        { ...row, field: 'tint', command: 'tint-colour', value: 'colour', default: '#000000' },
        { ...row, field: 'big', command: 'size', value: size, default: 2 },
        { ...row, field: 'gap', command: 'edge-gap', value: gap, orNone: true, default: null },
        { ...row, field: { up: 'goesUp' }, command: 'scroll', value: modes, default: 'none' },
      ],
      screenCommands: [{ command: 'reset', option: null, help: null, value: 'none' }],
    };
    const header = settingsHeader(table, 'values.ts');
    for (const line of [
      '  Colour tint_colour{"#000000"};\n  Number<values::kSize> size{2};\n  Distance<values::kGap, true> edge_gap{"none"};\n',
      '  Choice<values::kModes> scroll{"none"};\n',
      'inline constexpr std::array<std::string_view, 2> kScrollFlags = {"goesUp", ""};',
      '    {"scroll", "--x", "X", "x", "", kScrollFlags, true},',
      'using Command = std::variant<SetTintColour, SetSize, SetEdgeGap, SetScroll, Reset>;',
      '  visit(kCommands[1], &Plate::size, &PlateChange::size);',
    ]) {
      expect(header).toContain(line);
    }
    expect(valuesHeader(table, 'values.ts')).not.toContain('plateSettings');
    const fixed = { ...table, plateSettings: [{ ...row, field: 'gap', command: 'edge-gap', value: gap, default: '5%' }] };
    expect(() => settingsHeader(fixed, 'values.ts')).toThrow(/plateSettings edge-gap: a distance's default is none/);
    const stray = { ...table, plateSettings: [{ ...row, field: 'f', command: 'odd', value: ['a'], default: 'a' }] };
    expect(() => settingsHeader(stray, 'values.ts')).toThrow(/plateSettings odd: its value must be "colour" or one of the table's exports/);
  });
});
