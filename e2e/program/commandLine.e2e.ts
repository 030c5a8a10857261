import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { decodePng, differingPixels, hex, type Picture } from '../harness/browser';
import {
  clientGeometry,
  darkNear,
  grabScreen,
  tool,
  privateEnv,
  programPath,
  startProgram,
  waitFor,
  windowClass,
  windowClassPattern,
  windowState,
  type Running,
} from './harness/program';
import { markers, openProgramScreen, until, type Marker } from './harness/screen';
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

  // A key file others may read gives the key away: refused like a malformed one.
  const keyFolder = mkdtempSync(join(tmpdir(), 'quillora-key-'));
  const sharedKey = join(keyFolder, 'shared.key');
  writeFileSync(sharedKey, `${'ab'.repeat(32)}\n`, { mode: 0o644 });
  const shortKey = join(keyFolder, 'short.key');
  writeFileSync(shortKey, 'abc\n', { mode: 0o600 });
  afterAll(() => rmSync(keyFolder, { recursive: true, force: true }));

  // Each kind of bad input: one line on stderr naming the option and exit 2, before any window
  // (a window would have made its user-data folder).
  it.each([
    [['--name', 'stage left'], "--name accepts 1 to 63 letters, digits, '-', '_' or '.', not 'stage left'"],
    [['--control-from', '10.0.0.0/40'], "--control-from accepts networks such as 192.168.1.0/24, separated by commas, not '10.0.0.0/40'"],
    [['--osc-port', '70000'], "--osc-port accepts a port number from 1 to 65535, not '70000'"],
    [['--http-port=0'], "--http-port accepts a port number from 1 to 65535, not '0'"],
    [['--control', '--control-key-file', '/nonexistent/set.key'], "--control-key-file: control key file '/nonexistent/set.key': No such file or directory"],
    [['--control', '--control-key-file', sharedKey], `--control-key-file: control key file '${sharedKey}': others may read or write it (chmod 600)`],
    [['--control', '--control-key-file', shortKey], `--control-key-file: control key file '${shortKey}': does not hold a key of 64 lower-case hex digits`],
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
    [['--key-brightness', '1'], "--key-brightness accepts a number of stops from 0 to -3 in steps of 1/3, not '1'"],
    [['--key-brightness=-0.5'], "--key-brightness accepts a number of stops from 0 to -3 in steps of 1/3, not '-0.5'"],
    [['--chart', 'zebra'], "--chart accepts checkerboard, grid, stmap or none, not 'zebra'"],
    [['--monitor', 'x'], "--monitor accepts a monitor number from --list-monitors, not 'x'"],
    [['--monitor', '3', '--fullscreen'], "--monitor accepts a monitor number from 1 to 1 (this display has 1 monitor, see --list-monitors), not '3'"],
  ])('%j exits 2 with one line naming the option', (args, message) => {
    expect(run(args)).toEqual({ status: 2, stdout: '', stderr: `quillora: ${message}\n`, written: [] });
  });
});

describe('a plate asked on the command line, from its first frame', () => {
  let watcher: ChildProcess | undefined;
  let program: Running | undefined;

  afterEach(async () => {
    watcher?.kill('SIGTERM');
    if (program?.child.exitCode === null) program.child.kill('SIGKILL');
    // The next start's watcher must not find this window on its way out.
    if (program) await program.exit;
    program = undefined;
    await waitFor(() => (tool('xdotool', ['search', '--onlyvisible', '--class', windowClassPattern]) ? undefined : true), 'the window to go');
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

  it('--key-brightness -1 --background #0047bb shows the blue dimmed by a stop from the first frame: never green, never undimmed', async () => {
    watcher = spawn(join(dirname(programPath), 'first-frames'), [windowClass, '8', '6', '60000'], {
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    let frames = '';
    watcher.stdout?.setEncoding('utf8').on('data', (chunk: string) => (frames += chunk));
    // The options apply in the table's order: the plain key first, then its brightness.
    program = startProgram(privateEnv(), ['--key-brightness', '-1', '--background', '#0047bb', '--layout', 'none']);
    // The page's own dimming of #0047bb by one stop (ui/plate/keyColour.ts).
    const dimmed = '#003289';
    const id = await waitFor(() => /^found (0x[0-9a-f]+)$/m.exec(frames)?.[1], 'the window');
    await waitFor(() => {
      const area = clientGeometry(id);
      return hex(grabScreen().at(Math.round(area.x + area.width / 2), Math.round(area.y + area.height / 2))) === dimmed ? true : undefined;
    }, 'the dimmed blue plate');
    watcher.stdin?.end();
    await waitFor(() => (watcher?.exitCode !== null ? true : undefined), 'the watcher to end');
    const samples = frames
      .split('\n')
      .filter((line) => /^\d/.test(line))
      .map((line) => line.split(' ').slice(1));
    expect(samples.length).toBeGreaterThan(0);
    expect(samples.filter((line) => line.some((colour) => greenish(colour) || colour === '#0047bb'))).toEqual([]);
    expect(samples.at(-1)?.filter((colour) => colour === dimmed).length).toBeGreaterThan(40);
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

/** The colours inside a box of the screen, counted. */
function coloursIn(screen: Picture, x: number, y: number, width: number, height: number): Map<string, number> {
  const counts = new Map<string, number>();
  for (let dy = 0; dy < height; dy += 1) {
    for (let dx = 0; dx < width; dx += 1) {
      const colour = hex(screen.at(x + dx, y + dy));
      counts.set(colour, (counts.get(colour) ?? 0) + 1);
    }
  }
  return counts;
}

const keyGreen = '#009933';

/**
 * Each plate option against what the window shows, after the page has settled: the markers'
 * glyph, colour and size on the X screen, and a scrolling field that moves with the wheel.
 */
describe('plate options on the command line: what the window shows', () => {
  let session: DriverSession | undefined;
  afterEach(async () => {
    await session?.close();
    session = undefined;
  });

  it.each([
    {
      args: ['--glyph', 'square', '--size', '60'],
      what: 'every marker the 60 px tracking square, pixel for pixel',
      check: (screen: Picture, marker: Marker) => {
        expect(marker.glyph).toBe('square');
        expect(marker.side).toBe(60);
        const picture = decodePng(Buffer.from(marker.picture!.split(',')[1], 'base64'));
        const there = { width: 60, height: 60, at: (x: number, y: number) => screen.at(marker.x + x, marker.y + y) };
        expect(differingPixels(picture, there)).toBe(0);
      },
    },
    {
      args: ['--marker-colour', '#ff0000'],
      what: 'every marker drawn in red, nothing in the default black',
      check: (screen: Picture, marker: Marker) => {
        const colours = coloursIn(screen, marker.x, marker.y, marker.side, marker.side);
        expect(colours.get('#ff0000') ?? 0).toBeGreaterThan(0.02 * marker.side ** 2);
        const dark = [...colours.keys()].filter((colour) => [1, 3, 5].every((i) => parseInt(colour.slice(i, i + 2), 16) < 60));
        expect(dark).toEqual([]);
      },
    },
    {
      args: ['--size', '30'],
      what: 'every marker inked within its 30 px box and across most of it',
      check: (screen: Picture, marker: Marker) => {
        expect(marker.side).toBe(30);
        // The ink in a box twice as wide around it.
        let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
        for (let y = marker.y - 15; y < marker.y + 45; y += 1) {
          for (let x = marker.x - 15; x < marker.x + 45; x += 1) {
            if (hex(screen.at(x, y)) === keyGreen) continue;
            [left, top, right, bottom] = [Math.min(left, x), Math.min(top, y), Math.max(right, x), Math.max(bottom, y)];
          }
        }
        expect(left).toBeGreaterThanOrEqual(marker.x);
        expect(top).toBeGreaterThanOrEqual(marker.y);
        expect(right).toBeLessThan(marker.x + 30);
        expect(bottom).toBeLessThan(marker.y + 30);
        expect(Math.min(right - left, bottom - top)).toBeGreaterThanOrEqual(15);
      },
    },
  ])('$args: $what', async ({ args, check }) => {
    const opened = await openProgramScreen({ args });
    session = opened.session;
    const placed = await markers(session, opened.geometry);
    expect(placed.length).toBeGreaterThan(0);
    const screen = grabScreen();
    placed.forEach((marker) => check(screen, marker));
  });

  it('--chart checkerboard: black and white squares in place of the key, the markers over them', async () => {
    const opened = await openProgramScreen({ args: ['--chart', 'checkerboard'] });
    session = opened.session;
    const g = opened.geometry;
    expect((await markers(session, g)).length).toBeGreaterThan(0);
    // The board's middle, away from the markers: its two colours and nothing else.
    const colours = coloursIn(grabScreen(), g.x + Math.round(g.width * 0.4), g.y + Math.round(g.height * 0.4), Math.round(g.width * 0.2), Math.round(g.height * 0.2));
    expect([...colours.keys()].sort()).toEqual(['#000000', '#ffffff']);
  });

  it.each([
    { scroll: 'vertical', button: '5', axis: 'y' as const },
    { scroll: 'horizontal', button: '7', axis: 'x' as const },
  ])('--scroll $scroll: the markers move along the $axis axis with the wheel, the picture with them', async ({ scroll, button, axis }) => {
    const opened = await openProgramScreen({ args: ['--scroll', scroll] });
    session = opened.session;
    const g = opened.geometry;
    const offset = () =>
      session!.execute<number>(
        `const s = document.querySelector('[data-testid="scroll-surface"]'); return ${axis === 'y' ? 's.scrollTop' : 's.scrollLeft'};`,
      );
    const start = await offset();
    const before = await markers(session, g);
    const screenBefore = grabScreen();
    tool('xdotool', ['mousemove', String(g.x + Math.round(g.width / 2)), String(g.y + Math.round(g.height / 3)), 'click', button]);
    // Moved, then at rest: the same offset twice, a frame apart.
    let last = start;
    await until(async () => {
      const now = await offset();
      const resting = now !== start && now === last;
      last = now;
      if (!resting) await session!.executeAsync('requestAnimationFrame(arguments[0]);');
      return resting;
    }, 'the field to move and rest');
    const after = await markers(session, g);
    const screenAfter = grabScreen();
    const moved = last - start;
    expect(moved).toBeGreaterThan(0);
    // Each marker in view before and after moved back by the scroll, and shows the same picture there.
    const across = axis === 'y' ? 'x' : 'y';
    const inView = (x: number, y: number, side: number) => x >= g.x && y >= g.y && x + side <= g.x + g.width && y + side <= g.y + g.height;
    const kept = before.filter(
      (marker) =>
        inView(marker.x, marker.y, marker.side) &&
        inView(axis === 'x' ? marker.x - moved : marker.x, axis === 'y' ? marker.y - moved : marker.y, marker.side) &&
        after.some((other) => other[across] === marker[across] && other[axis] === marker[axis] - moved),
    );
    expect(kept.length).toBeGreaterThan(0);
    for (const marker of kept) {
      const shifted = { ...marker, [axis]: marker[axis] - moved };
      const then = { width: marker.side, height: marker.side, at: (x: number, y: number) => screenBefore.at(marker.x + x, marker.y + y) };
      const now = { width: marker.side, height: marker.side, at: (x: number, y: number) => screenAfter.at(shifted.x + x, shifted.y + y) };
      expect(differingPixels(then, now)).toBe(0);
    }
  });
});
