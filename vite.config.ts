import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { defineConfig, type Plugin } from 'vite';
import { tagFamily } from './ui/build/tagFamily';
import { patterns } from './ui/screen/layouts';

const virtualId = 'virtual:ionicons-glyphs';
const resolvedId = '\0' + virtualId;

/**
 * The Ionicons glyph map numbers its glyphs consecutively in sorted name order, so the script
 * carries only the first code point and the names, and a name X that comes with both X-outline
 * and X-sharp is written once as "X*" (`expandGlyphNames` in ui/kit/glyphNames.ts undoes it).
 * The build stops if the map ever stops being one sorted, consecutive run.
 */
export function encodeGlyphMap(map: Record<string, number>): { first: number; tokens: string } {
  const entries = Object.entries(map);
  if (entries.length === 0) throw new Error('Ionicons glyph map is empty');
  const first = entries[0][1];
  entries.forEach(([name, code], i) => {
    if (code !== first + i) throw new Error(`Ionicons glyph "${name}" breaks the consecutive code run`);
    if (i > 0 && !(entries[i - 1][0] < name)) throw new Error(`Ionicons glyph "${name}" is out of name order`);
    if (/[\s*]/.test(name)) throw new Error(`Ionicons glyph name "${name}" contains a space or "*"`);
  });
  const names = new Set(Object.keys(map));
  const family = (name: string) => names.has(`${name}-outline`) && names.has(`${name}-sharp`);
  const tokens = [...names]
    .filter((name) => !/-(outline|sharp)$/.test(name) || !family(name.replace(/-(outline|sharp)$/, '')))
    .map((name) => (family(name) ? `${name}*` : name));
  return { first, tokens: tokens.join(' ') };
}

export function ioniconsGlyphs(): Plugin {
  return {
    name: 'quillora-ionicons-glyphs',
    resolveId: (id) => (id === virtualId ? resolvedId : null),
    load(id) {
      if (id !== resolvedId) return null;
      const require = createRequire(import.meta.url);
      const file = require.resolve('react-native-vector-icons/glyphmaps/Ionicons.json');
      const { first, tokens } = encodeGlyphMap(JSON.parse(readFileSync(file, 'utf8')) as Record<string, number>);
      return `export const firstCode = ${first};\nexport const glyphTokens = ${JSON.stringify(tokens)};\n`;
    },
  };
}

/** Where each emitted file lands in dist-web; the host embeds the folder as it is. */
function assetFileName(name: string | undefined): string {
  if (name?.endsWith('.ttf')) return 'assets/lib/icon-font/[name].[hash][extname]';
  return 'assets/assets/images/[name].[hash][extname]';
}

/** Tag ids run from 0 to the marker count of the largest layout. */
export const tagIds = Math.max(...Object.values(patterns).map((layout) => layout.length));

export default defineConfig({
  publicDir: false,
  plugins: [ioniconsGlyphs(), tagFamily({ ids: tagIds })],
  build: {
    outDir: 'dist-web',
    emptyOutDir: true,
    target: 'es2022',
    manifest: true,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    assetsInlineLimit: 0,
    rolldownOptions: {
      input: { index: 'ui/app/main.tsx' },
      output: {
        entryFileNames: '_bundle/static/js/web/[name]-[hash].js',
        chunkFileNames: '_bundle/static/js/web/[name]-[hash].js',
        assetFileNames: (info) => assetFileName(info.names[0]),
      },
    },
  },
});
