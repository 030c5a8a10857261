import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { hex } from '../harness/browser';
import {
  clientGeometry,
  darkNear,
  grabScreen,
  privateEnv,
  programPath,
  startProgram,
  waitFor,
  windowClass,
  windowState,
  type Running,
} from './harness/program';
import { openProgramScreen, until } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

describe('the command line of the real program: what it prints and its exit status', () => {
  /** Runs the program to its end with a data home of its own; says what it printed and left. */
  const run = (args: string[]) => {
    const env = privateEnv();
    const result = spawnSync(programPath, args, { env, encoding: 'utf8', timeout: 20_000 });
    return { status: result.status, stdout: result.stdout, stderr: result.stderr, written: readdirSync(env.XDG_DATA_HOME!) };
  };

  it('--version and --help print on standard output only and exit 0', () => {
    const version = run(['--version']);
    expect(version).toEqual({ status: 0, stdout: expect.stringMatching(/^Quillora \d+\.\d+\.\d+\n$/), stderr: '', written: [] });
    const help = run(['--help']);
    expect(help).toMatchObject({ status: 0, stderr: '', written: [] });
    expect(help.stdout).toMatch(/^Usage: quillora \[OPTION\]\.\.\.\n/);
    expect(help.stdout).not.toContain('--automation');
  });

  it('--list-monitors gives the size Xvfb reports for its screen, in millimetres', () => {
    expect(run(['--list-monitors'])).toEqual({ status: 0, stdout: '1: screen 1920x1080+0+0 scale 1 508x286mm primary\n', stderr: '', written: [] });
  });

  // Each kind of bad input: one line on stderr naming the option and exit 2, before any window
  // (a window would have made its user-data folder).
  it.each([
    [['--frobnicate'], "unknown option '--frobnicate' (see --help)"],
    [['stray'], "unexpected argument 'stray' (see --help)"],
    [['--size'], '--size needs a value: a number of pixels from 10 to 100, or millimetres such as 25mm'],
    [['--background', '#00ff'], "--background accepts #rrggbb or green, blue, black, grey, white, red, not '#00ff'"],
    [['--marker-colour=purple'], "--marker-colour accepts #rrggbb or green, blue, black, grey, white, red, not 'purple'"],
    [['--size', '101'], "--size accepts a number of pixels from 10 to 100, or millimetres such as 25mm, not '101'"],
    // Xvfb reports 508 × 286 mm for its 1920 × 1080 pixels (96 per inch, whatever its -dpi).
    [['--size', '2mm'], '--size 2mm is 7.6 pixels on this monitor; --size accepts 10 to 100 pixels'],
    [['--glyph', 'star'], "--glyph accepts add, close, ellipse, square, round or tag, not 'star'"],
    [['--layout', 'pattern9'], "--layout accepts pattern1, pattern2, pattern3, pattern4, pattern5 or none, not 'pattern9'"],
    [['--scroll', 'diagonal'], "--scroll accepts vertical, horizontal or none, not 'diagonal'"],
    [['--monitor', 'x'], "--monitor accepts a monitor number from --list-monitors, not 'x'"],
    [['--monitor', '3', '--fullscreen'], "--monitor accepts a monitor number from 1 to 1 (this display has 1 monitor, see --list-monitors), not '3'"],
  ])('%j exits 2 with one line naming the option', (args, message) => {
    expect(run(args)).toEqual({ status: 2, stdout: '', stderr: `quillora: ${message}\n`, written: [] });
  });
});

describe('a plate asked on the command line, from its first frame', () => {
  let watcher: ChildProcess | undefined;
  let program: Running | undefined;

  afterEach(() => {
    watcher?.kill('SIGTERM');
    if (program?.child.exitCode === null) program.child.kill('SIGKILL');
  });

  /** Greenish enough to be the default key green or a frame of it. */
  const greenish = (colour: string) => {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
    return g > 90 && g > r + 50 && g > b + 50;
  };

  it('--background #0047bb --layout pattern3 --glyph square shows blue with four inner squares, and never green', async () => {
    // The window's client area sampled on an 8 × 6 grid about every millisecond from the
    // moment it is mapped, one line per change.
    watcher = spawn(join(dirname(programPath), 'first-frames'), [windowClass, '8', '6', '60000'], {
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    let frames = '';
    watcher.stdout?.setEncoding('utf8').on('data', (chunk: string) => (frames += chunk));
    program = startProgram(privateEnv(), ['--background', '#0047bb', '--layout', 'pattern3', '--glyph', 'square']);

    const id = await waitFor(() => /^found (0x[0-9a-f]+)$/m.exec(frames)?.[1], 'the window');
    // The four inner points at 30 % and 70 % across, 20 % and 80 % down.
    const inner = [0.3, 0.7].flatMap((fx) => [0.2, 0.8].map((fy) => [fx, fy] as const));
    await waitFor(() => {
      const area = clientGeometry(id);
      const screen = grabScreen();
      const centre = hex(screen.at(Math.round(area.x + area.width / 2), Math.round(area.y + area.height / 2)));
      const marked = inner.every(([fx, fy]) => darkNear(screen, area.x + fx * area.width, area.y + fy * area.height, 20));
      return centre === '#0047bb' && marked ? true : undefined;
    }, 'the blue plate with its four inner markers');
    const area = clientGeometry(id);
    const screen = grabScreen();
    // Not the default layout: nothing at the corners' 10 % points.
    expect(darkNear(screen, area.x + 0.1 * area.width, area.y + 0.1 * area.height, 20)).toBe(false);

    watcher.stdin?.end();
    await waitFor(() => (watcher?.exitCode !== null ? true : undefined), 'the watcher to end');
    const samples = frames
      .split('\n')
      .filter((line) => /^\d/.test(line))
      .map((line) => line.split(' ').slice(1));
    expect(samples.length).toBeGreaterThan(0);
    const green = samples.filter((line) => line.some(greenish));
    expect(green, `frames with green among ${samples.length}`).toEqual([]);
    // The last frame seen is the blue plate.
    expect(samples.at(-1)?.filter((colour) => colour === '#0047bb').length).toBeGreaterThan(40);
  }, 90_000);
});

describe('--lock in the real program', () => {
  let session: DriverSession | undefined;
  afterAll(async () => {
    await session?.close();
  });

  it('starts fullscreen and locked: Space opens nothing until Control unlocks', async () => {
    ({ session } = await openProgramScreen({ args: ['--lock'] }));
    const id = await waitFor(
      () => spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Quillora$']).stdout.toString().trim() || undefined,
      'the window',
    );
    await waitFor(() => (windowState(id).includes('_NET_WM_STATE_FULLSCREEN') ? true : undefined), 'fullscreen');
    const sheetOpen = () => session!.execute<boolean>('return document.querySelector(\'[data-testid="sheet"]\') !== null');
    spawnSync('xdotool', ['key', 'space']);
    await sleep(1_000);
    expect(await sheetOpen()).toBe(false);
    spawnSync('xdotool', ['key', 'ctrl']);
    await until(async () => (await session!.execute<string>('return document.body.innerText;')).includes('Screen Unlocked'), 'unlocked');
    spawnSync('xdotool', ['key', 'space']);
    await until(sheetOpen, 'the sheet once unlocked');
  }, 90_000);
});
