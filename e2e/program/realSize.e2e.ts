import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { privateEnv, programPath, startDisplay, tool, waitFor, type PrivateDisplay } from './harness/program';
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

// 605 × 340 pixels at Xvfb's 96 per inch come to 160 × 90 mm: an aspect ratio, not a size.
describe('the real program on a screen whose reported size is not believable, once measured', () => {
  let display: PrivateDisplay;
  let env: NodeJS.ProcessEnv;
  let session: DriverSession | undefined;

  beforeAll(async () => {
    display = await startDisplay(605, 340);
    env = privateEnv(display.env);
  }, 60_000);
  afterAll(async () => {
    await session?.close();
    display?.stop();
  });

  const run = (args: string[]) => {
    const result = spawnSync(programPath, args, { env, encoding: 'utf8', timeout: 60_000 });
    return { status: result.status, stderr: result.stderr };
  };

  it('takes --size in millimetres, and exports markers, by the ruler measurement the page kept', async () => {
    const csv = join(env.XDG_DATA_HOME!, 'markers.csv');
    expect(run(['--size', '25mm'])).toEqual({
      status: 2,
      stderr: 'quillora: --size 25mm: this monitor does not report a believable physical size; give --size in pixels\n',
    });
    expect(run(['--export-markers', csv]).status).toBe(2);

    // The ruler's measurement as the page remembers it: half a millimetre a pixel.
    ({ session } = await openProgramScreen({ env }));
    await session.execute(
      `localStorage.setItem('quillora.screens', JSON.stringify({ kind: 'quillora-screens', version: 1, screens: { '|screen|605x340': 0.5 } }));
       location.reload();`,
    );
    const kept = join(env.XDG_DATA_HOME!, 'com.ostrelle.quillora', 'screens.json');
    await waitFor(() => (existsSync(kept) && readFileSync(kept, 'utf8').includes('0.5') ? true : undefined), 'the host to keep it');
    await session.close();
    session = undefined;

    ({ session } = await openProgramScreen({ env, args: ['--size', '25mm'] }));
    expect(await session.execute<number>('return __QUILLORA_START__.plate.iconSize;')).toBe(50);
    await session.close();
    session = undefined;
    expect(run(['--export-markers', csv])).toEqual({ status: 0, stderr: '' });
    expect(readFileSync(csv, 'utf8').split('\n')[1]).toMatch(/^marker0,\d+\.\d{3},\d+\.\d{3},0$/);
  }, 120_000);
});
