import { mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { decodePng, differingPixels, type Picture } from '../harness/browser';
import { detectTags } from '../harness/detectors';
import { exitWithin, grabScreen, privateEnv, startDisplay, startProgram, waitFor, type Running } from './harness/program';

const folder = mkdtempSync(join(tmpdir(), 'quillora-exports-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

let shown: Running | undefined;
afterEach(async () => {
  shown?.child.kill('SIGTERM');
  if (shown) await exitWithin(shown);
  shown = undefined;
});

/** Runs an export to completion: its exit status and standard error. */
async function exported(args: string[], env = privateEnv()): Promise<{ status: number | null; stderr: string }> {
  const run = startProgram(env, args);
  const status = await exitWithin(run, 60_000);
  return { status, stderr: run.stderr() };
}

interface Line {
  locked: boolean;
  view: { widthPx: number; heightPx: number; mmPerPx: number };
  markers: { tagId?: number; centreMm: [number, number]; centrePx: [number, number] }[];
}

const csvRows = (text: string) =>
  text
    .trim()
    .split('\n')
    .slice(1)
    .map((row) => row.split(','))
    .map(([name, x, y, z]) => ({ name, x: Number(x), y: Number(y), z: Number(z) }));

describe('--export-markers', () => {
  it("writes the markers as survey CSV equal to the shot log's millimetres of the same plate shown", async () => {
    const csv = join(folder, 'tags.csv');
    expect(await exported(['--export-markers', csv, '--glyph', 'tag', '--size', '80'])).toEqual({ status: 0, stderr: '' });
    const text = readFileSync(csv, 'utf8');
    expect(text.split('\n')[0]).toBe('name,x_mm,y_mm,z_mm');
    const rows = csvRows(text);
    expect(rows.map((row) => row.name)).toEqual(['tag0', 'tag1', 'tag2', 'tag3']);

    const records = join(folder, 'records');
    shown = startProgram(privateEnv(), ['--lock', '--glyph', 'tag', '--size', '80', '--record-dir', records]);
    const line = await waitFor(() => {
      const text = existsSync(records) ? readdirSync(records).filter((name) => name.endsWith('.jsonl')) : [];
      const lines = text.flatMap((name) => readFileSync(join(records, name), 'utf8').split('\n').filter(Boolean));
      return lines.map((entry) => JSON.parse(entry) as Line).find((entry) => entry.locked && entry.view.heightPx === 1080);
    }, 'a line of the locked fullscreen plate');
    for (const marker of line.markers) {
      const row = rows.find((entry) => entry.name === `tag${marker.tagId}`)!;
      expect(row.x).toBeCloseTo(marker.centreMm[0], 3);
      expect(row.y).toBeCloseTo(marker.centreMm[1], 3);
      expect(row.z).toBe(0);
    }

    // And the tags the detector finds on the screen are where the CSV puts them.
    // The same corners twice in a row: the window has reached fullscreen.
    let found: ReturnType<typeof detectTags> = [];
    await waitFor(() => {
      const before = JSON.stringify(found);
      found = detectTags(grabScreen());
      return found.length === 4 && JSON.stringify(found) === before ? true : undefined;
    }, 'four tags at rest on the screen');
    for (const tag of found) {
      const row = rows.find((entry) => entry.name === `tag${tag.id}`)!;
      const [x, y] = [row.x / line.view.mmPerPx, row.y / line.view.mmPerPx];
      // The middle of the corners found, compared as the shot log's corners are.
      const middle = [0, 1].map((axis) => tag.corners.reduce((sum, corner) => sum + corner[axis], 0) / 4);
      expect(Math.hypot(middle[0] - x, middle[1] - y)).toBeLessThanOrEqual(0.5);
    }
  }, 90_000);

  it('moves the exported markers by --marker-inset, in millimetres as in pixels', async () => {
    const csv = join(folder, 'inset.csv');
    expect(await exported(['--export-markers', csv, '--glyph', 'tag', '--marker-inset', '12mm'])).toEqual({ status: 0, stderr: '' });
    // 12 mm in from 508 mm across 1920 pixels is 45.4 pixels: the tags' corners on 45, their centres on 70.
    const mmPerPx = 508 / 1920;
    const rows = csvRows(readFileSync(csv, 'utf8'));
    expect(rows.map(({ name, x, y }) => [name, Math.round((x / mmPerPx) * 10) / 10, Math.round((y / mmPerPx) * 10) / 10])).toEqual([
      ['tag0', 70, 70],
      ['tag1', 1850, 70],
      ['tag2', 70, 1010],
      ['tag3', 1850, 1010],
    ]);
  }, 90_000);

  it('refuses with one line and exit status 2 when the screen says no believable size', async () => {
    // Xvfb reports 96 pixels per inch: 605 × 340 pixels come to 160 × 90 mm, an aspect ratio
    // given in place of a size.
    const display = await startDisplay(605, 340);
    try {
      const csv = join(folder, 'unknown.csv');
      const { status, stderr } = await exported(['--export-markers', csv], privateEnv(display.env));
      expect(status).toBe(2);
      expect(stderr).toBe(
        "quillora: --export-markers: the screen's size is not known: measure it once with the ruler in the settings\n",
      );
      expect(existsSync(csv)).toBe(false);
    } finally {
      display.stop();
    }
  }, 90_000);
});

/** The screen once two grabs in a row are alike: the window has reached fullscreen and the lock message has gone. */
async function screenAtRest(env: NodeJS.ProcessEnv, wanted: Picture): Promise<Picture> {
  let last: Picture | undefined;
  return waitFor(() => {
    const now = grabScreen(env);
    const rest = last !== undefined && differingPixels(last, now) === 0 && differingPixels(now, wanted) === 0;
    last = now;
    return rest ? now : undefined;
  }, 'the locked plate on the screen equal to the export', 60_000).catch(() => last!);
}

describe('--export-png', () => {
  it('writes the picture the program shows locked at that size, pixel for pixel', async () => {
    const png = join(folder, 'plate.png');
    const plate = ['--glyph', 'tag', '--layout', 'pattern3', '--background', 'blue'];
    expect(await exported(['--export-png', png, '--resolution', '1920x1080', ...plate])).toEqual({ status: 0, stderr: '' });
    const picture = decodePng(readFileSync(png));
    expect([picture.width, picture.height]).toEqual([1920, 1080]);
    shown = startProgram(privateEnv(), ['--lock', ...plate]);
    expect(differingPixels(await screenAtRest(process.env, picture), picture)).toBe(0);
  }, 90_000);

  it('draws the markers where --marker-inset puts them', async () => {
    const png = join(folder, 'inset.png');
    expect(await exported(['--export-png', png, '--resolution', '1280x800', '--glyph', 'tag', '--marker-inset', '10'])).toEqual({
      status: 0,
      stderr: '',
    });
    // 10 % of 800 is 80 to the edge of the 50-pixel tags, 105 to their centres.
    const found = detectTags(decodePng(readFileSync(png)));
    expect(found.map((tag) => [tag.id, ...tag.center.map(Math.round)]).sort()).toEqual([
      [0, 105, 105],
      [1, 1175, 105],
      [2, 105, 695],
      [3, 1175, 695],
    ]);
  }, 90_000);

  // The default font glyph, whose anti-aliased edges come out a level apart when the export
  // draws with other web settings than the window, and tags.
  it('at 3840 × 2160 equals the program on a 4K screen at GDK_SCALE=2', async () => {
    const display = await startDisplay(3840, 2160);
    try {
      const env = { ...display.env, GDK_SCALE: '2' };
      for (const [name, plate] of [['add', []], ['tag', ['--glyph', 'tag']]] as const) {
        const png = join(folder, `plate-4k-${name}.png`);
        expect(await exported(['--export-png', png, '--resolution', '3840x2160', ...plate], privateEnv(env))).toEqual({
          status: 0,
          stderr: '',
        });
        const picture = decodePng(readFileSync(png));
        expect([picture.width, picture.height]).toEqual([3840, 2160]);
        shown = startProgram(privateEnv(env), ['--lock', ...plate]);
        expect(differingPixels(await screenAtRest(env, picture), picture), name).toBe(0);
        shown.child.kill('SIGTERM');
        await exitWithin(shown);
        shown = undefined;
      }
    } finally {
      display.stop();
    }
  }, 300_000);
});
