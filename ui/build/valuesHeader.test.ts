import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { loadTable, valuesHeader } from './valuesHeader.mjs';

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
});
