import { execFileSync, spawn } from 'node:child_process';
import {
  closeSync,
  constants,
  existsSync,
  mkdtempSync,
  openSync,
  readFileSync,
  readdirSync,
  rmSync,
  symlinkSync,
  writeFileSync,
  writeSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { decodePng, differingPixels } from '../harness/browser';
import { detectChessboard, detectTags } from '../harness/detectors';
import { findWindow, grabScreen, privateEnv, startProgram, tool, waitFor, type Geometry, type Running } from './harness/program';
import { openProgramScreen, until } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

// The schema as the build makes it from its template and the settings table.
const schema = resolve(import.meta.dirname, '../../build/generated/shot-line.schema.json');
const checker = resolve(import.meta.dirname, '../harness/check_lines.py');

type Point = [number, number];
interface Line {
  time: string;
  still?: string;
  merged?: number;
  plate: { backgroundColor: string };
  locked: boolean;
  fullscreen: boolean;
  view: { widthPx: number; heightPx: number };
  markers: { index: number; tagId?: number; cornersPx: Point[] }[];
  chart: { kind: string; innerCorners: [number, number]; firstCornerPx: Point; cellPx: number } | null;
}

const folders: string[] = [];
function recordFolder(): string {
  const folder = mkdtempSync(join(tmpdir(), 'quillora-records-'));
  folders.push(folder);
  return folder;
}
afterAll(() => folders.forEach((folder) => rmSync(folder, { recursive: true, force: true })));

/** The text of the day files in `folder`, oldest day first. */
function logText(folder: string): string {
  if (!existsSync(folder)) return '';
  return readdirSync(folder)
    .filter((name) => name.endsWith('.jsonl'))
    .sort()
    .map((name) => readFileSync(join(folder, name), 'utf8'))
    .join('');
}
const lines = (folder: string): Line[] =>
  logText(folder)
    .split('\n')
    .filter(Boolean)
    .map((text) => JSON.parse(text) as Line);

function checkAgainstSchema(text: string): { lines: number; problems: string[] } {
  return JSON.parse(execFileSync('/usr/bin/python3', [checker, schema], { input: text }).toString('utf8'));
}

/** The nearest of `points` to `point`, and how far it is. */
function nearest(points: Point[], point: Point): number {
  return Math.min(...points.map(([x, y]) => Math.hypot(x - point[0], y - point[1])));
}

describe('the shot log of the real program', () => {
  let session: DriverSession | undefined;
  let g: Geometry;
  const folder = recordFolder();

  beforeAll(async () => {
    ({ session, geometry: g } = await openProgramScreen({ args: ['--record-dir', folder, '--glyph', 'tag', '--size', '80'] }));
  });
  afterAll(async () => {
    await session?.close();
  });

  /** The newest line once it describes the maximized window. */
  const settled = () =>
    waitFor(() => {
      const last = lines(folder).at(-1);
      return last && last.view.widthPx === g.width && last.view.heightPx === g.height ? last : undefined;
    }, 'a line for the window as it is');

  it('gives each tag the corners the AprilTag detector finds, within half a pixel', async () => {
    const line = await settled();
    expect(line.markers.map((m) => m.tagId)).toEqual([0, 1, 2, 3]);
    let found: ReturnType<typeof detectTags> = [];
    await until(async () => {
      found = detectTags(grabScreen());
      return found.length >= 4;
    }, 'four tags on the screen');
    for (const marker of line.markers) {
      const tag = found.find((t) => t.id === marker.tagId);
      expect(tag, `tag ${marker.tagId}`).toBeDefined();
      // The detector, like the log, puts pixel edges on whole numbers.
      const onScreen = marker.cornersPx.map(([x, y]): Point => [g.x + x, g.y + y]);
      for (const corner of tag!.corners) expect(nearest(onScreen, corner)).toBeLessThanOrEqual(0.5);
    }
  });

  it('writes a line for each change, every one of them valid against the schema', async () => {
    const before = lines(folder).length;
    tool('xdotool', ['key', 'Control_L']);
    await waitFor(() => (lines(folder).some((l) => l.locked && l.fullscreen) ? true : undefined), 'a locked line');
    const text = logText(folder);
    expect(checkAgainstSchema(text)).toEqual({ lines: text.split('\n').filter(Boolean).length, problems: [] });
    expect(lines(folder).length).toBeGreaterThan(before);
    tool('xdotool', ['key', 'Control_L']);
    await waitFor(() => (lines(folder).at(-1)?.locked === false ? true : undefined), 'an unlocked line');
  });

});

describe('the shot log of a checkerboard', () => {
  let session: DriverSession | undefined;
  let g: Geometry;
  const folder = recordFolder();

  beforeAll(async () => {
    ({ session, geometry: g } = await openProgramScreen({ args: ['--record-dir', folder, '--layout', 'none', '--fullscreen'] }));
  });
  afterAll(async () => {
    await session?.close();
  });

  it("gives the inner corners OpenCV finds within half a pixel, and names a still equal to the screen", async () => {
    tool('xdotool', ['key', 'space']);
    const at = async () =>
      session!.execute<{ x: number; y: number } | null>(
        `const e = document.querySelector('[data-testid="chart-checkerboard"]');
         if (!e) return null;
         e.scrollIntoView({ block: 'nearest' });
         const r = e.getBoundingClientRect();
         return r.top >= 0 && r.bottom <= innerHeight ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;`,
      );
    await until(async () => (await at()) !== null, 'the checkerboard choice');
    await new Promise((done) => setTimeout(done, 500));
    const { x, y } = (await at())!;
    tool('xdotool', ['mousemove', String(g.x + x), String(g.y + y), 'click', '1']);
    await waitFor(() => lines(folder).find((l) => l.chart?.kind === 'checkerboard'), 'a checkerboard line');
    tool('xdotool', ['key', 'space']);
    // Locked, nothing floats over the board. Fullscreen from the start: a still taken before a
    // resize would be shown scaled.
    await until(async () => !(await session!.execute<boolean>('return document.querySelector(\'[data-testid="sheet"]\')?.getBoundingClientRect().top < innerHeight')), 'the sheet to close');
    tool('xdotool', ['key', 'Control_L']);
    const line = await waitFor(
      () => lines(folder).find((l) => l.locked && l.chart?.kind === 'checkerboard' && l.view.heightPx === 1080),
      'a locked fullscreen checkerboard line',
    );
    const chart = line.chart!;
    const [columns, rows] = chart.innerCorners;
    // The window grows to fullscreen and the lock message fades: the same corners twice in a
    // row are the board at rest.
    let found: Point[] | null = null;
    await until(
      async () => {
        const before = found;
        found = detectChessboard(grabScreen(), columns, rows);
        return found !== null && before !== null && found.every((corner, i) => nearest([before[i]], corner) < 0.01);
      },
      'the chessboard at rest on the screen',
      20_000,
    );
    const expected: Point[] = [];
    for (let row = 0; row < rows; row += 1) {
      for (let column = 0; column < columns; column += 1) {
        // OpenCV puts pixel centres on whole numbers, the log pixel edges.
        expected.push([chart.firstCornerPx[0] + column * chart.cellPx - 0.5, chart.firstCornerPx[1] + row * chart.cellPx - 0.5]);
      }
    }
    for (const corner of found!) expect(nearest(expected, corner)).toBeLessThanOrEqual(0.5);

    // The still the line names, beside the log, is the screen pixel for pixel.
    const named = await waitFor(() => lines(folder).filter((l) => l.locked && l.still !== undefined).at(-1), 'a line naming the still');
    const still = decodePng(readFileSync(join(folder, named.still!)));
    const screen = grabScreen();
    expect([still.width, still.height]).toEqual([screen.width, screen.height]);
    expect(differingPixels(still, screen)).toBe(0);
    expect(checkAgainstSchema(logText(folder)).problems).toEqual([]);
  });
});

/** The program's own processes (the web engine's) and the program, killed at once. */
function killAll(program: Running): void {
  const pid = program.child.pid;
  if (pid === undefined || program.child.exitCode !== null || program.child.signalCode !== null) return;
  const children = (tool('pgrep', ['-P', String(pid)]) ?? '').split('\n').filter(Boolean).map(Number);
  for (const each of [pid, ...children]) {
    try {
      process.kill(each, 'SIGKILL');
    } catch {
      // Gone already.
    }
  }
}

describe('the shot log when things go wrong', () => {
  let program: Running | undefined;
  let mounted: string | undefined;
  afterEach(() => {
    if (program) killAll(program);
    program = undefined;
    if (mounted) execFileSync('umount', [mounted]);
    mounted = undefined;
  });

  const startShowing = async (args: string[]) => {
    program = startProgram(privateEnv(), args);
    const id = await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
    tool('xdotool', ['windowactivate', '--sync', id]);
    return id;
  };

  it('holds only whole lines after a kill -9 in the middle of a burst of changes', async () => {
    const folder = recordFolder();
    await startShowing(['--record-dir', folder]);
    await waitFor(() => (lines(folder).length > 0 ? true : undefined), 'the first line');
    const burst = spawn('xdotool', ['key', '--repeat', '60', '--delay', '30', 'Control_L'], { stdio: 'ignore' });
    try {
      await waitFor(() => (lines(folder).length >= 6 ? true : undefined), 'lines from the burst');
      killAll(program!);
    } finally {
      burst.kill('SIGKILL');
      // A key the burst left down would hold Control for the tests after.
      if (burst.exitCode === null && burst.signalCode === null) await new Promise((done) => burst.once('exit', done));
      tool('xdotool', ['keyup', 'Control_L']);
    }
    const text = logText(folder);
    expect(text.endsWith('\n')).toBe(true);
    expect(checkAgainstSchema(text).problems).toEqual([]);
  });

  it('merges a flood of lock toggles into a few lines a second, in order, and writes the last state', async () => {
    const folder = recordFolder();
    const pipe = join(recordFolder(), 'commands');
    execFileSync('mkfifo', [pipe]);
    await startShowing(['--automation', '--command-pipe', pipe, '--record-dir', folder]);
    await waitFor(() => (lines(folder).length > 0 ? true : undefined), 'the first line');
    const before = lines(folder).length;
    // 1,000 toggles over a second, ten every ten milliseconds, the last one unlocking; then
    // a background, so that the burst's last state is one no toggle in it had.
    const started = Date.now();
    for (let batch = 0; batch < 100; batch += 1) {
      const commands: { command: string; value: unknown }[] = [];
      for (let i = 0; i < 10; i += 1) commands.push({ command: 'lock', value: i % 2 === 0 });
      if (batch === 99) commands.push({ command: 'background', value: '#0047bb' });
      const fd = openSync(pipe, constants.O_WRONLY | constants.O_NONBLOCK);
      try {
        writeSync(fd, commands.map((command) => JSON.stringify(command) + '\n').join(''));
      } finally {
        closeSync(fd);
      }
      await new Promise((done) => setTimeout(done, Math.max(0, started + (batch + 1) * 10 - Date.now())));
    }
    const flood = await waitFor(() => {
      const written = lines(folder).slice(before);
      const last = written.at(-1);
      return last?.plate.backgroundColor === '#0047bb' && !last.locked ? written : undefined;
    }, 'the last state, unlocked on blue');
    const times = flood.map((line) => Date.parse(line.time));
    expect(times).toEqual([...times].sort((a, b) => a - b));
    // Twenty lines at once, then ten a second and the last one waiting for its turn.
    const seconds = (times.at(-1)! - times[0]!) / 1000;
    expect(flood.length).toBeLessThanOrEqual(20 + Math.ceil(10 * seconds) + 2);
    expect(flood.some((line) => (line.merged ?? 0) > 0)).toBe(true);
    const text = logText(folder);
    expect(checkAgainstSchema(text).problems).toEqual([]);
    expect(program!.stderr()).not.toContain('shot log');
  });

  it('writes nothing through a link planted under a day file, says so once, and the plate goes on', async () => {
    const folder = recordFolder();
    const theirs = join(recordFolder(), 'theirs.txt');
    writeFileSync(theirs, 'their own words\n');
    // Today's and tomorrow's, should the test run over midnight.
    for (const offset of [0, 1]) {
      const day = new Date(Date.now() + offset * 86_400_000);
      const name = [day.getFullYear(), day.getMonth() + 1, day.getDate()].map((n) => String(n).padStart(2, '0')).join('-');
      symlinkSync(theirs, join(folder, `${name}.jsonl`));
    }
    const id = await startShowing(['--record-dir', folder]);
    await waitFor(() => (program!.stderr().includes('symbolic link') ? true : undefined), 'the complaint');
    tool('xdotool', ['key', 'Control_L']);
    await waitFor(
      () => (tool('xprop', ['-id', id, '_NET_WM_STATE'])?.includes('_NET_WM_STATE_FULLSCREEN') ? true : undefined),
      'fullscreen',
    );
    const complaints = program!.stderr().split('\n').filter((line) => line.includes('shot log'));
    expect(complaints).toHaveLength(1);
    expect(complaints[0]).toMatch(/^the shot log is not written: .*\.jsonl is a symbolic link, which the shot log does not follow$/);
    expect(readFileSync(theirs, 'utf8')).toBe('their own words\n');
  });

  it('says once on stderr that a full folder cannot take the log, and the plate goes on', async () => {
    const folder = recordFolder();
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', folder]);
    mounted = folder;
    try {
      writeFileSync(join(folder, 'filler'), Buffer.alloc(1 << 20));
    } catch {
      // Full, as meant.
    }
    const id = await startShowing(['--record-dir', folder]);
    await waitFor(() => (program!.stderr().includes('the shot log is not written') ? true : undefined), 'the complaint');
    // The plate still answers: Control locks it and it goes fullscreen, which is more lines
    // that cannot be written.
    tool('xdotool', ['key', 'Control_L']);
    await waitFor(
      () => (tool('xprop', ['-id', id, '_NET_WM_STATE'])?.includes('_NET_WM_STATE_FULLSCREEN') ? true : undefined),
      'fullscreen',
    );
    const complaints = program!.stderr().split('\n').filter((line) => line.includes('shot log'));
    expect(complaints).toHaveLength(1);
    expect(complaints[0]).toMatch(/^the shot log is not written: cannot write to .*\.jsonl: No space left on device$/);
    expect(existsSync(join(folder, 'filler'))).toBe(true);
  });
});
