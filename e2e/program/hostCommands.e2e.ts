import { execFileSync } from 'node:child_process';
import { closeSync, constants, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { decodePng, differingPixels, hex, type Picture } from '../harness/browser';
import { findWindow, grabScreen, tool, waitFor, webProcesses, windowState, type Geometry } from './harness/program';
import { markers, openProgramScreen } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

/** What the core tells a test, by the names of its commands. */
interface Shown {
  background: string;
  'marker-colour': string;
  'marker-type': string;
  lock: boolean;
  fullscreen: boolean;
}

/** The share of a grid of points over `area` that shows exactly `colour`. */
function shareOf(screen: Picture, area: Geometry, colour: string): number {
  let hits = 0;
  let all = 0;
  for (let y = area.y + 5; y < area.y + area.height; y += 37) {
    for (let x = area.x + 5; x < area.x + area.width; x += 37) {
      all += 1;
      if (hex(screen.at(x, y)) === colour) hits += 1;
    }
  }
  return hits / all;
}

/** Every pixel of `area` in exactly `colour`, counted. */
function countOf(screen: Picture, area: Geometry, colour: string): number {
  let count = 0;
  for (let y = area.y; y < area.y + area.height; y += 1) {
    for (let x = area.x; x < area.x + area.width; x += 1) {
      if (hex(screen.at(x, y)) === colour) count += 1;
    }
  }
  return count;
}

/**
 * Commands fed to the core of the real program through its test-only pipe reach the page as
 * the page's own controls would make them: seen on the X screen and in what the page reports
 * back, both while the plate shows and while the page reloads after its process was killed.
 */
describe('commands from the host in the real program', () => {
  const folder = mkdtempSync(join(tmpdir(), 'quillora-pipe-'));
  const pipe = join(folder, 'commands');
  let session: DriverSession;
  let g: Geometry;
  let id: string;

  /** Writes one command; never waits for a reader, so a program gone fails the test at once. */
  const send = (command: string, value: unknown) => {
    const fd = openSync(pipe, constants.O_WRONLY | constants.O_NONBLOCK);
    try {
      writeSync(fd, JSON.stringify({ command, value }) + '\n');
    } finally {
      closeSync(fd);
    }
  };
  const lines = (prefix: string) => session.stderrLines().filter((line) => line.startsWith(prefix));
  /** What the page last reported it shows. */
  const page = (): Shown | undefined => {
    const last = lines('automation: page ').at(-1);
    return last === undefined ? undefined : (JSON.parse(last.slice('automation: page '.length)) as Shown);
  };
  const pageShows = (expected: Partial<Shown>, what: string) =>
    waitFor(() => {
      const shown = page();
      return shown && Object.entries(expected).every(([key, value]) => shown[key as keyof Shown] === value) ? shown : undefined;
    }, `the page to report ${what}`).catch((error: Error) => {
      throw new Error(`${error.message}; the program said:\n${session.stderrLines().join('\n')}`);
    });
  const screenArea = (): Geometry => ({ x: 0, y: 0, width: 1920, height: 1080 });

  beforeAll(async () => {
    execFileSync('mkfifo', [pipe]);
    ({ session, geometry: g } = await openProgramScreen({ args: ['--command-pipe', pipe] }));
    id = (await waitFor(() => findWindow('Quillora'), 'the window "Quillora"'))!;
  });

  afterAll(async () => {
    await session?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  it('a background sent while the plate shows fills the window', async () => {
    send('background', '#0047bb');
    await pageShows({ background: '#0047bb' }, 'the blue background');
    await waitFor(() => (shareOf(grabScreen(), g, '#0047bb') > 0.6 ? true : undefined), 'a blue window', 10_000);
  });

  it('a marker type sent while the plate shows draws every marker as it, pixel for pixel', async () => {
    send('marker-type', 'square');
    await pageShows({ 'marker-type': 'square' }, 'square markers');
    await waitFor(async () => {
      const placed = await markers(session, g);
      if (placed.length === 0 || placed.some((marker) => marker.glyph !== 'square' || marker.picture === null)) return undefined;
      const screen = grabScreen();
      const apart = placed.map((marker) => {
        const picture = decodePng(Buffer.from(marker.picture!.split(',')[1]!, 'base64'));
        const there = { width: picture.width, height: picture.height, at: (x: number, y: number) => screen.at(marker.x + x, marker.y + y) };
        return differingPixels(picture, there);
      });
      return apart.every((count) => count === 0) ? true : undefined;
    }, 'every marker drawn as the square', 10_000);
  });

  it('a lock sent while the plate shows locks with its message and fills the screen', async () => {
    send('lock', true);
    await pageShows({ lock: true, fullscreen: true }, 'the lock and fullscreen');
    expect(windowState(id)).toContain('_NET_WM_STATE_FULLSCREEN');
    expect(await session.execute<string>('return document.body.innerText;')).toContain('Screen Locked');
    // The title bar and the desktop around the window are gone: blue up to the screen's edges.
    await waitFor(() => {
      const screen = grabScreen();
      return shareOf(screen, screenArea(), '#0047bb') > 0.6 && hex(screen.at(3, 3)) === '#0047bb' ? true : undefined;
    }, 'a blue screen', 10_000);
  });

  it('commands sent while the page reloads after its process was killed are applied once it is back', async () => {
    const program = Number(/= (\d+)/.exec(tool('xprop', ['-id', id, '_NET_WM_PID']) ?? '')?.[1]);
    const before = webProcesses(program);
    expect(before.length).toBeGreaterThan(0);
    before.forEach((pid) => process.kill(pid, 'SIGKILL'));
    // One before the host has seen the death, two once it has begun the reload.
    send('background', '#aa0000');
    await waitFor(() => (lines("The page's process").length > 0 ? true : undefined), 'the line about the page process', 10_000);
    send('marker-type', 'ellipse');
    send('marker-colour', '#ffff00');

    await pageShows(
      { background: '#aa0000', 'marker-type': 'ellipse', 'marker-colour': '#ffff00', lock: true, fullscreen: true },
      'the red plate with yellow ellipses, still locked',
    );
    await waitFor(() => {
      const screen = grabScreen();
      return shareOf(screen, screenArea(), '#aa0000') > 0.6 && countOf(screen, screenArea(), '#ffff00') > 2_000 ? true : undefined;
    }, 'a red screen with yellow markers', 10_000);
    expect(windowState(id)).toContain('_NET_WM_STATE_FULLSCREEN');
    expect(lines('automation: refused')).toEqual([]);
    expect(lines("The page's process")).toHaveLength(1);
  }, 60_000);
});
