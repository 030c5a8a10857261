import { spawnSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  clientGeometry,
  exitWithin,
  findWindow,
  privateEnv,
  programPath,
  startProgram,
  startTwoMonitorDisplay,
  toolIn,
  waitFor,
  windowState,
  type PrivateDisplay,
  type Running,
} from './harness/program';

describe('the real program on a display with two monitors', () => {
  let display: PrivateDisplay;
  let program: Running | undefined;

  beforeAll(async () => {
    display = await startTwoMonitorDisplay();
  });

  afterAll(() => {
    if (program?.child.exitCode === null) program.child.kill('SIGKILL');
    display?.stop();
  });

  it('--list-monitors lists both, numbered from 1, and --monitor 3 is refused', () => {
    const env = privateEnv(display.env);
    const list = spawnSync(programPath, ['--list-monitors'], { env, encoding: 'utf8' });
    // The X server gives outputs that report no size one of 96 pixels per inch.
    expect({ status: list.status, stdout: list.stdout, stderr: list.stderr }).toEqual({
      status: 0,
      stdout: '1: DUMMY0 1920x1080+0+0 scale 1 508x286mm primary\n2: DUMMY1 1280x720+1920+0 scale 1 339x190mm\n',
      stderr: '',
    });
    const third = spawnSync(programPath, ['--monitor', '3'], { env, encoding: 'utf8' });
    expect(third.status).toBe(2);
    expect(third.stderr).toMatch(/^quillora: --monitor accepts a monitor number from 1 to 2 .*'3'\n$/);
  });


  it('--monitor 2 --fullscreen covers the second monitor', async () => {
    const { env } = display;
    const running = startProgram(privateEnv(env), ['--monitor', '2', '--fullscreen']);
    program = running;
    const id = await waitFor(() => findWindow('Quillora', env), 'the window "Quillora"');
    await waitFor(
      () => (windowState(id, env).includes('_NET_WM_STATE_FULLSCREEN') ? true : undefined),
      'the fullscreen state',
    );
    const area = await waitFor(() => {
      const geometry = clientGeometry(id, env);
      return geometry.width === 1280 ? geometry : undefined;
    }, 'the window on the second monitor');
    expect(area).toEqual({ x: 1920, y: 0, width: 1280, height: 720 });
    toolIn(env, 'wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(running), running.stderr()).toBe(0);
  }, 90_000);
});
