import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { decodePng, differingPixels, type Picture } from '../harness/browser';
import { exitWithin, grabScreen, privateEnv, startProgram, tool, waitFor } from './harness/program';
import { openProgramScreen, until, untilSheet } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

describe('a still taken in the maximized window', () => {
  const folder = mkdtempSync(join(tmpdir(), 'quillora-resized-'));
  let session: DriverSession | undefined;
  afterAll(async () => {
    await session?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('is taken again when the lock makes the window fullscreen, as the plate is drawn at that size', async () => {
    const png = join(folder, 'plate.png');
    const run = startProgram(privateEnv(), ['--export-png', png, '--resolution', '1920x1080']);
    expect(await exitWithin(run, 60_000)).toBe(0);
    const fresh = decodePng(readFileSync(png));

    ({ session } = await openProgramScreen());
    const still = () => session!.execute<number[] | null>(
      `const still = document.querySelector('[data-testid="still"]');
       return still === null ? null : [still.width, still.height];`,
    );
    tool('xdotool', ['key', 'space']);
    await untilSheet(session, true);
    tool('xdotool', ['key', 'space']);
    await untilSheet(session, false);
    await until(async () => (await still()) !== null, 'the still of the maximized window');
    // Under the window's title bar, the maximized window is less tall than the screen.
    expect((await still())![1]).toBeLessThan(1080);

    tool('xdotool', ['key', 'Control_L']);
    await until(async () => (await still())?.join('x') === '1920x1080', 'the still of the fullscreen window');
    // Two grabs in a row alike and equal to the plate drawn at that size: the lock message
    // has faded. A still left from before would show scaled, its markers off their places.
    let last: Picture | undefined;
    const screen = await waitFor(() => {
      const now = grabScreen();
      const rest = last !== undefined && differingPixels(last, now) === 0 && differingPixels(now, fresh) === 0;
      last = now;
      return rest ? now : undefined;
    }, 'the locked plate equal to the one drawn at its size', 30_000).catch(() => last!);
    expect(differingPixels(screen, fresh)).toBe(0);
  }, 120_000);
});
