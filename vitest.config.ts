import { defineConfig } from 'vitest/config';
import { ioniconsGlyphs } from './vite.config';

// Unit tests of interface logic, next to the code they test.
export default defineConfig({
  // Components that draw icon-font glyphs import the glyph names the build generates.
  plugins: [ioniconsGlyphs()],
  test: {
    include: ['ui/**/*.test.ts', 'ui/**/*.test.tsx'],
    environment: 'node',
  },
});
