// The icon font as the build ships it: only the Ionicons glyphs that the interface's code
// names, in a font subset to exactly those glyphs, and the name-to-character table for them.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, relative, resolve, sep } from 'node:path';
import type { Plugin } from 'vite';

const root = resolve(import.meta.dirname, '../..');
const require = createRequire(import.meta.url);
const virtualId = 'virtual:ionicons-glyphs';
const resolvedId = '\0' + virtualId;
/** Where the subset font is written; inside the project, so Vite takes it as a `?url` asset. */
const fontCacheDir = 'node_modules/.cache/quillora-icon-font';

/**
 * Every Ionicons glyph name that appears as a whole quoted string in the given sources,
 * sorted. Glyph names are always written out in full in the code ("lock-closed", never
 * built from pieces), so this is every glyph the interface can draw. A word that merely
 * happens to be a glyph name costs a few hundred bytes of font, never a missing glyph.
 */
export function glyphsUsedIn(sources: readonly string[], map: Readonly<Record<string, number>>): string[] {
  const used = new Set<string>();
  for (const source of sources) {
    for (const [, , name] of source.matchAll(/(['"`])([a-z0-9]+(?:-[a-z0-9]+)*)\1/g)) {
      if (Object.hasOwn(map, name)) used.add(name);
    }
  }
  return [...used].sort();
}

/** The interface's own source files: everything under ui/ that ships, not tests or build tools. */
function interfaceSources(): string[] {
  const ui = join(root, 'ui');
  return readdirSync(ui, { recursive: true, encoding: 'utf8' })
    .filter((path) => /\.tsx?$/.test(path) && !/\.test\.tsx?$/.test(path) && !path.startsWith(`build${sep}`))
    .sort()
    .map((path) => readFileSync(join(ui, path), 'utf8'));
}

/** Writes the font subset to the given code points and returns its address under the project root. */
function subsetIconFont(codes: readonly number[]): string {
  const source = require.resolve('react-native-vector-icons/Fonts/Ionicons.ttf');
  const dir = join(root, fontCacheDir);
  mkdirSync(dir, { recursive: true });
  const output = join(dir, 'Ionicons.ttf');
  const address = '/' + relative(root, output).split(sep).join('/');
  // The subsetter takes a few seconds: run it only when the glyphs or the source font changed.
  const hex = codes.map((code) => code.toString(16));
  const stamp = join(dir, 'Ionicons.stamp');
  const script = join(root, 'ui/build/subsetFont.py');
  const wanted = JSON.stringify({ source, size: statSync(source).size, hex, script: readFileSync(script, 'utf8') });
  if (existsSync(output) && existsSync(stamp) && readFileSync(stamp, 'utf8') === wanted) return address;
  // Written aside and renamed, so a build and a test run at the same time never read half a font.
  const partial = `${output}.${process.pid}.partial`;
  execFileSync('/usr/bin/python3', [script, source, partial, ...hex], { stdio: 'inherit' });
  renameSync(partial, output);
  writeFileSync(stamp, wanted);
  return address;
}

/**
 * The module `virtual:ionicons-glyphs`: the address of the subset font and the code point
 * of every glyph in it. The build stops when the subsetter fails or the code names no glyph.
 */
export function ioniconsGlyphs(): Plugin {
  return {
    name: 'quillora-ionicons-glyphs',
    resolveId: (id) => (id === virtualId ? resolvedId : null),
    load(id) {
      if (id !== resolvedId) return null;
      const map = JSON.parse(readFileSync(require.resolve('react-native-vector-icons/glyphmaps/Ionicons.json'), 'utf8')) as Record<
        string,
        number
      >;
      const names = glyphsUsedIn(interfaceSources(), map);
      if (names.length === 0) throw new Error('the interface names no Ionicons glyph; the glyph scan is broken');
      const codes = Object.fromEntries(names.map((name) => [name, map[name]]));
      const font = subsetIconFont(Object.values(codes));
      return (
        `import fontUrl from ${JSON.stringify(font + '?url')};\n` +
        `export { fontUrl };\n` +
        `export const glyphCodes = ${JSON.stringify(codes)};\n`
      );
    },
  };
}
