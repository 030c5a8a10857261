import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { tool } from './harness/program';
import { openProgramScreen, until } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

// Xvfb reports 508 × 286 mm for its 1920 × 1080 screen, 96 pixels per inch.
describe('the real program on a screen that reports its size, with --size 25mm', () => {
  let session: DriverSession;

  beforeAll(async () => {
    ({ session } = await openProgramScreen({ args: ['--size', '25mm'] }));
  });

  afterAll(async () => {
    await session?.close();
  });

  const text = (testId: string) =>
    session.execute<string | null>(`return document.querySelector('[data-testid="${testId}"]')?.textContent ?? null;`);

  it('makes 25 mm of markers and says so in millimetres in the sheet', async () => {
    expect(await session.execute<number>('return __QUILLORA_START__.plate.iconSize;')).toBeCloseTo((25 * 1920) / 508, 9);
    tool('xdotool', ['key', 'space']);
    await until(async () => (await text('screen-size')) !== null, 'the sheet');
    expect(await text('screen-size')).toBe('1920 × 1080 px, 508.0 × 285.8 mm (reported by the monitor)');
    expect(await text('marker-size-mm')).toBe('94 px = 25.0 mm');
  });
});
