import { defineConfig } from 'vitest/config';

// End-to-end tests: Chromium driven by playwright-core against the built pages, and the real
// program under the virtual display of tools/with-display.sh. One file at a time: they share
// the display and the machine's two cores. A failed test runs again up to twice: some tests
// time animations and input by frames, and a busy machine can drop a frame now and then.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    retry: 2,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
