import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { decodePng, hex } from '../harness/browser';
import {
  clientGeometry,
  darkNear,
  exitWithin,
  findWindow,
  grabScreen,
  privateEnv,
  programPath,
  startDisplay,
  startProgram,
  tool,
  toolIn,
  waitFor,
  webProcesses,
  windowClassPattern,
  windowState,
  withoutDisplay,
  type PrivateDisplay,
  type Running,
} from './harness/program';

/** Every file and folder under `root`, relative to it. */
function listTree(root: string): string[] {
  const found: string[] = [];
  const walk = (folder: string) => {
    for (const name of readdirSync(folder)) {
      const path = join(folder, name);
      found.push(relative(root, path));
      if (statSync(path).isDirectory()) walk(path);
    }
  };
  walk(root);
  return found.sort();
}

describe('the real program in its window', () => {
  const home = mkdtempSync(join(tmpdir(), 'quillora-home-'));
  const runtime = mkdtempSync(join(tmpdir(), 'quillora-runtime-'));
  let program: Running;
  let id: string;

  beforeAll(async () => {
    expect(existsSync(programPath), `${programPath} is built by make host`).toBe(true);
    // A first start on a fresh account in a login session: nothing under HOME, no XDG
    // folders set but the session's runtime folder, a private one here whatever the caller has.
    const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime };
    for (const name of ['XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'XDG_STATE_HOME']) delete env[name];
    program = startProgram(env);
    id = await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
  });

  afterAll(() => {
    if (program.child.exitCode === null) program.child.kill('SIGKILL');
    rmSync(home, { recursive: true, force: true });
    rmSync(runtime, { recursive: true, force: true });
  });

  it('opens maximized and takes the focus', async () => {
    const state = await waitFor(() => {
      const atoms = windowState(id);
      return atoms.includes('_NET_WM_STATE_MAXIMIZED_VERT') ? atoms : undefined;
    }, 'the maximized state');
    expect(state).toEqual(expect.arrayContaining(['_NET_WM_STATE_MAXIMIZED_VERT', '_NET_WM_STATE_MAXIMIZED_HORZ']));
    expect(state).not.toContain('_NET_WM_STATE_FULLSCREEN');
    expect(tool('xdotool', ['getactivewindow'])?.trim()).toBe(id);
  });

  it('starts its web engine with large blocks of memory mapped apart, as it keeps its own', async () => {
    const [web] = await waitFor(() => {
      const found = webProcesses(program.child.pid!);
      return found.length > 0 ? found : undefined;
    }, 'a web process');
    const environment = readFileSync(`/proc/${web}/environ`, 'utf8').split('\0');
    expect(environment).toContain('GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072');
  });

  it('carries the generated 32 × 32 picture as its window icon', async () => {
    // Given once the window has mapped.
    const line = await waitFor(() => {
      const icon = tool('xprop', ['-id', id, '-notype', '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON']) ?? '';
      return icon.includes('=') ? icon : undefined;
    }, 'the window icon');
    const [width, height, ...argb] = line.split('=')[1].split(',').map(Number);
    expect([width, height, argb.length]).toEqual([32, 32, 32 * 32]);
    const picture = decodePng(readFileSync(resolve(__dirname, '../../host/icons/32x32.png')));
    const expected = Array.from({ length: 32 * 32 }, (_, i) => {
      const [r, g, b, a] = picture.at(i % 32, Math.floor(i / 32));
      return ((a << 24) | (r << 16) | (g << 8) | b) >>> 0;
    });
    expect(argb).toEqual(expected);
  });

  it('shows the start page: the key green with the default markers', async () => {
    const area = clientGeometry(id);
    // The default plate: "add" markers centred at 10 % and 90 % of the width and height.
    const markers = [0.1, 0.9].flatMap((fx) =>
      [0.1, 0.9].map((fy) => [area.x + fx * area.width, area.y + fy * area.height] as const),
    );
    const screen = await waitFor(() => {
      const picture = grabScreen();
      return markers.every(([x, y]) => darkNear(picture, x, y)) ? picture : undefined;
    }, 'the four markers on screen');
    const centre = screen.at(Math.round(area.x + area.width / 2), Math.round(area.y + area.height / 2));
    expect(hex(centre)).toBe('#009933');
    // Over each marker's 50 × 50 box the glyph covers about the area of a plus sign with bars
    // 2.9 px thick and 31 long (black over the green: a pixel's green level tells its share),
    // no dark pixel lies off its two bars, and the rest is exactly the key green. The four
    // markers are drawn alike, pixel for pixel.
    const counts: string[] = [];
    for (const [x, y] of markers) {
      const [left, top] = [Math.round(x - 25), Math.round(y - 25)];
      let covered = 0;
      let green = 0;
      const offBars: string[] = [];
      for (let dy = 0; dy < 50; dy += 1) {
        for (let dx = 0; dx < 50; dx += 1) {
          const [r, g, b] = screen.at(left + dx, top + dy);
          if (hex([r, g, b, 255]) === '#009933') green += 1;
          covered += Math.max(0, 1 - g / 0x99);
          const [px, py] = [left + dx + 0.5 - x, top + dy + 0.5 - y];
          if (g < 80 && Math.abs(px) > 3 && Math.abs(py) > 3) offBars.push(`(${left + dx}, ${top + dy})`);
        }
      }
      expect(offBars, `marker at (${x}, ${y})`).toEqual([]);
      expect(covered, `marker at (${x}, ${y})`).toBeGreaterThan(165);
      expect(covered, `marker at (${x}, ${y})`).toBeLessThan(185);
      expect(green, `marker at (${x}, ${y})`).toBeGreaterThan(50 * 50 - 260);
      counts.push(`${covered.toFixed(3)} ${green}`);
    }
    expect(new Set(counts).size).toBe(1);
  });

  it("opens the web engine's own context menu on a right click", async () => {
    const popups = () =>
      (tool('xdotool', ['search', '--onlyvisible', '--classname', windowClassPattern]) ?? '')
        .trim()
        .split('\n')
        .filter((window) => window !== id && /Override Redirect State: yes/.test(tool('xwininfo', ['-id', window]) ?? ''));
    const area = clientGeometry(id);
    tool('xdotool', ['mousemove', String(area.x + 900), String(area.y + 300), 'click', '3']);
    await waitFor(() => (popups().length === 1 ? true : undefined), 'the context menu');
    tool('xdotool', ['key', 'Escape']);
    await waitFor(() => (popups().length === 0 ? true : undefined), 'the context menu to close');
  });

  it('finds no accessibility bus to start on the test bus', () => {
    // Were one started on demand, its socket would sit at the one path every such session of
    // the user shares, and a session ending elsewhere would leave the web engine's page
    // process warning on stderr that it cannot connect.
    const names = (method: string) =>
      [...(tool('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', `org.freedesktop.DBus.${method}`]) ?? '').matchAll(/string "([^"]+)"/g)].map(
        (match) => match[1],
      );
    expect(names('ListActivatableNames')).toEqual(['org.freedesktop.DBus']);
    expect(names('ListNames')).toContain('org.freedesktop.DBus');
    expect(names('ListNames')).not.toContain('org.a11y.Bus');
  });

  it('exits 0 when the window is closed, leaving only its user-data folder', async () => {
    tool('wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(program), program.stderr()).toBe(0);
    // Neither locked nor fullscreen, it had nothing to say.
    expect(program.stderr()).toBe('');
    expect(statSync(join(home, '.local/share/com.ostrelle.quillora')).isDirectory()).toBe(true);
    const outside = listTree(home).filter(
      (path) => !['.local', '.local/share'].includes(path) && !path.startsWith('.local/share/com.ostrelle.quillora'),
    );
    expect(outside, 'written under HOME besides the user-data folder').toEqual([]);
  });
});

describe('the real program on a screen larger than its window', () => {
  let display: PrivateDisplay | undefined;
  let program: Running | undefined;

  // In a hook, so the display and the program go even when the test times out.
  afterEach(() => {
    if (program?.child.exitCode === null) program.child.kill('SIGKILL');
    display?.stop();
  });

  it('restores to a 1920 × 1080 client area', async () => {
    display = await startDisplay(2560, 1600);
    const { env } = display;
    const running = startProgram(privateEnv(env));
    program = running;
    const id = await waitFor(() => findWindow('Quillora', env), 'the window "Quillora"');
    await waitFor(
      () => (windowState(id, env).includes('_NET_WM_STATE_MAXIMIZED_HORZ') ? true : undefined),
      'the maximized state',
    );
    toolIn(env, 'wmctrl', ['-i', '-r', id, '-b', 'remove,maximized_vert,maximized_horz']);
    const size = await waitFor(() => {
      const { width, height } = clientGeometry(id, env);
      return width === 2560 ? undefined : { width, height };
    }, 'the restored window');
    expect(size).toEqual({ width: 1920, height: 1080 });
    toolIn(env, 'wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(running), running.stderr()).toBe(0);
  }, 120_000);
});

describe('the real program without a display', () => {
  it('exits 101 after exactly one line on standard error', async () => {
    expect(existsSync(programPath), `${programPath} is built by make host`).toBe(true);
    const program = startProgram(withoutDisplay(privateEnv()));
    expect(await exitWithin(program)).toBe(101);
    expect(program.stderr()).toMatch(/^Running the application failed: [^\n]+\n$/);
  });
});
