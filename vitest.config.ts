import { defineConfig } from 'vitest/config';

// Unit tests of interface logic, next to the code they test.
export default defineConfig({
  test: {
    include: ['ui/**/*.test.ts', 'ui/**/*.test.tsx'],
    environment: 'node',
  },
});
