import { defineConfig } from 'vite';
import { ioniconsGlyphs } from './ui/build/iconFont.ts';
import { tagFamily } from './ui/build/tagFamily';
import { patterns } from './ui/plate/layouts';

/** Where each emitted file lands in dist-web; the host embeds the folder as it is. */
function assetFileName(name: string | undefined): string {
  if (name?.endsWith('.ttf')) return 'assets/lib/icon-font/[name].[hash][extname]';
  return 'assets/assets/images/[name].[hash][extname]';
}

/** Tag ids run from 0 to the marker count of the largest layout. */
export const tagIds = Math.max(...Object.values(patterns).map((layout) => layout.length));

export default defineConfig({
  // Every address is relative, so the site works from any folder of any static server.
  base: './',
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
