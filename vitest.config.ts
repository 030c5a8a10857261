import { defineConfig } from 'vitest/config';
import { ioniconsGlyphs } from './ui/build/iconFont.ts';
import { tagFamily } from './ui/build/tagFamily';
import { tagIds } from './vite.config';

// Unit tests of interface logic, next to the code they test.
export default defineConfig({
  // Components that draw icon-font glyphs and tags import tables the build generates.
  plugins: [ioniconsGlyphs(), tagFamily({ ids: tagIds })],
  test: {
    include: ['ui/**/*.test.ts', 'ui/**/*.test.tsx'],
    environment: 'node',
  },
});
