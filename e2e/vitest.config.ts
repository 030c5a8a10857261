import { defineConfig } from 'vitest/config';

// End-to-end tests: Chromium driven by playwright-core against the built pages, and the real
// program under the virtual display of tools/with-display.sh. One file at a time: they share
// the display and the machine's two cores. Only the blocks that time frames run a failed test
// again (see harness/timing.ts); the last lines of the run list every test that needed it.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    reporters: ['default', './e2e/harness/retryReport.ts'],
  },
});
