import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import type { Readable } from 'node:stream';
import { join, resolve } from 'node:path';
import type { Picture } from '../../harness/browser';

/** The class (both parts of WM_CLASS) of the program's windows: its application id. */
export const windowClass = 'com.ostrelle.quillora';
/** The same, as an exact pattern for `xdotool search --class` and `--classname`. */
export const windowClassPattern = `^${windowClass.replaceAll('.', '\\.')}$`;

/** The real program, as `make host` builds it (QUILLORA_PROGRAM points at another build). */
export const programPath = process.env.QUILLORA_PROGRAM ?? resolve(__dirname, '../../../build/quillora');

/**
 * Program tests press keys, move the pointer and close windows, so they run only on the
 * private display that tools/with-display.sh starts and names in QUILLORA_TEST_DISPLAY, never
 * on a developer's own desktop. Without it every program suite fails instead of skipping.
 */
function requirePrivateDisplay(): string {
  const display = process.env.QUILLORA_TEST_DISPLAY;
  if (!display || display !== process.env.DISPLAY) {
    throw new Error('the real-program tests need the private display of tools/with-display.sh (QUILLORA_TEST_DISPLAY)');
  }
  return display;
}
export const testDisplay = requirePrivateDisplay();

const privateFolders: string[] = [];
process.once('exit', () => privateFolders.forEach((folder) => rmSync(folder, { recursive: true, force: true })));

/**
 * The test run's environment with a data home of its own, so that a start never reads or
 * writes what another start (or the developer's own account) remembered. Pass the same
 * environment to two starts to see what the first one left behind.
 */
export function privateEnv(base: NodeJS.ProcessEnv = process.env): NodeJS.ProcessEnv {
  const folder = mkdtempSync(join(tmpdir(), 'quillora-data-'));
  privateFolders.push(folder);
  return { ...base, XDG_DATA_HOME: folder };
}

export interface Running {
  child: ChildProcess;
  /** Everything written to standard error so far. */
  stderr(): string;
  /** Resolves with the exit status (null when ended by a signal). */
  exit: Promise<number | null>;
}

export function startProgram(env: NodeJS.ProcessEnv = privateEnv(), args: string[] = []): Running {
  const child = spawn(programPath, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr?.setEncoding('utf8').on('data', (chunk: string) => (stderr += chunk));
  const exit = new Promise<number | null>((done) => child.once('exit', (code) => done(code)));
  return { child, stderr: () => stderr, exit };
}

/** The exit status once the program has ended, failing (with its stderr) after `timeoutMs`. */
export function exitWithin(program: Running, timeoutMs = 20_000): Promise<number | null> {
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the program did not exit; stderr: ${program.stderr()}`)), timeoutMs);
  });
  return Promise.race([program.exit, late]).finally(() => clearTimeout(timer));
}

/** Runs a tool and returns its output, or undefined when it fails (e.g. no such window yet). */
export function tool(command: string, args: string[]): string | undefined {
  return toolIn(process.env, command, args);
}

/**
 * How long a display server, compositor, bus or window manager may take to start. Long: on a
 * busy machine several start at once, and a quick one does not wait for it.
 */
export const serverStartMs = 60_000;

/** Polls `probe` until it gives a value. */
export async function waitFor<T>(probe: () => T | undefined, what: string, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

/** The program's web processes: its children named WebKitWebProcess. */
export function webProcesses(program: number): number[] {
  try {
    return execFileSync('pgrep', ['-P', String(program), '-f', 'WebKitWebProcess'], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

/** The X window id of the visible top-level window with exactly this title. */
export function findWindow(title: string, env: NodeJS.ProcessEnv = process.env): string | undefined {
  const ids = toolIn(env, 'xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]);
  return ids?.trim().split('\n')[0] || undefined;
}

/** The atoms of the window's _NET_WM_STATE. */
export function windowState(id: string, env: NodeJS.ProcessEnv = process.env): string[] {
  const line = toolIn(env, 'xprop', ['-id', id, '_NET_WM_STATE']) ?? '';
  return line.includes('=') ? line.split('=')[1].split(',').map((atom) => atom.trim()) : [];
}

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Where the window's client area is on the screen. */
export function clientGeometry(id: string, env: NodeJS.ProcessEnv = process.env): Geometry {
  const info = toolIn(env, 'xwininfo', ['-id', id]) ?? '';
  const field = (name: string) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1] ?? NaN);
  return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height') };
}

/**
 * The whole screen, from ImageMagick's own `import` (a `convert` or `import` earlier on PATH
 * may be a stand-in), as raw 8-bit RGB.
 */
export function grabScreen(env: NodeJS.ProcessEnv = process.env): Picture {
  const info = toolIn(env, 'xwininfo', ['-root']) ?? '';
  const width = Number(/Width:\s+(\d+)/.exec(info)?.[1]);
  const height = Number(/Height:\s+(\d+)/.exec(info)?.[1]);
  const raw = execFileSync('/usr/bin/import', ['-silent', '-window', 'root', '-depth', '8', 'rgb:-'], {
    env,
    maxBuffer: 64 * 1024 * 1024,
  });
  if (raw.length !== width * height * 3) throw new Error(`screen grab gave ${raw.length} bytes for ${width}x${height}`);
  return {
    width,
    height,
    at(x, y) {
      const i = (y * width + x) * 3;
      return [raw[i], raw[i + 1], raw[i + 2], 255];
    },
  };
}

/** True when a pixel within `radius` of (x, y) is dark (every channel below 80). */
export function darkNear(picture: Picture, x: number, y: number, radius = 6): boolean {
  for (let dy = -radius; dy <= radius; dy += 1) {
    for (let dx = -radius; dx <= radius; dx += 1) {
      const [r, g, b] = picture.at(Math.round(x + dx), Math.round(y + dy));
      if (r < 80 && g < 80 && b < 80) return true;
    }
  }
  return false;
}

/** An environment without any display, to see the program fail to start. */
export function withoutDisplay(env: NodeJS.ProcessEnv): NodeJS.ProcessEnv {
  const copy = { ...env };
  delete copy.DISPLAY;
  delete copy.WAYLAND_DISPLAY;
  return copy;
}

export interface PrivateDisplay {
  env: NodeJS.ProcessEnv;
  stop(): void;
}

/**
 * A display of its own (Xvfb + openbox) of the given size. The shared one is exactly
 * 1920 × 1080, where the window manager shrinks a restored 1920 × 1080 window to fit the
 * screen under its title bar.
 */
export async function startDisplay(width: number, height: number): Promise<PrivateDisplay> {
  const { server, env } = await startXServer('Xvfb', ['-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], 'the private X server');
  const windowManager: ChildProcess[] = [];
  const stop = () => {
    windowManager.forEach((child) => child.kill('SIGTERM'));
    server.kill('SIGTERM');
  };
  try {
    windowManager.push(await startOpenbox(env, 'the private display'));
  } catch (error) {
    stop();
    throw error;
  }
  return { env, stop };
}

/**
 * Starts an X server on a display number it picks itself and writes once it takes clients,
 * so that servers started at the same moment never pick the same one (a number merely seen
 * free may be taken before the server starts, and the test would then run on another's).
 * Without `-noreset` the server resets when its last client leaves and drops connections
 * still being made: a probe's `xprop` leaving while openbox connects killed openbox.
 */
export async function startXServer(
  command: string,
  args: string[],
  what: string,
): Promise<{ server: ChildProcess; env: NodeJS.ProcessEnv }> {
  const server = spawn(command, ['-displayfd', '3', '-noreset', ...args], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  let written = '';
  (server.stdio[3] as Readable).setEncoding('utf8').on('data', (chunk: string) => (written += chunk));
  try {
    const number = await waitFor(
      () => {
        if (server.exitCode !== null || server.signalCode !== null) throw new Error(`${command} exited (${server.exitCode ?? server.signalCode})`);
        return /^(\d+)\n/.exec(written)?.[1];
      },
      what,
      serverStartMs,
    );
    return { server, env: { ...process.env, DISPLAY: `:${number}` } };
  } catch (error) {
    server.kill('SIGTERM');
    throw error;
  }
}

/**
 * Starts openbox on a display and waits until it manages it. If it never does, the error says
 * whether openbox exited and what it wrote, which tells a display shared by mistake from a
 * slow start.
 */
async function startOpenbox(env: NodeJS.ProcessEnv, where: string): Promise<ChildProcess> {
  const openbox = spawn('openbox', [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  openbox.stderr?.setEncoding('utf8').on('data', (chunk: string) => (said = (said + chunk).slice(-2000)));
  try {
    await waitFor(
      () => (toolIn(env, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])?.includes('window id #') ? true : undefined),
      `openbox on ${where}`,
      serverStartMs,
    );
  } catch (error) {
    const state = openbox.exitCode === null && openbox.signalCode === null ? 'still running' : `exited (${openbox.exitCode ?? openbox.signalCode})`;
    openbox.kill('SIGTERM');
    throw new Error(`${(error as Error).message}; openbox ${state} on ${env.DISPLAY}: ${said.trim()}`);
  }
  return openbox;
}

/** A dummy video card's screen, large enough for two monitors side by side. */
const dummyServerConfig = (width: number, height: number) => `
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual ${width} ${height}
  EndSubSection
EndSection
`;

/**
 * A display with two monitors (Xorg with the dummy video driver, whose outputs RandR can
 * switch on; Xvfb has one monitor only) and openbox: DUMMY0 at 1920 × 1080 on the left, the
 * primary, and DUMMY1 at 1280 × 720 to its right. Xorg needs root here, as `make test` runs.
 */
export async function startTwoMonitorDisplay(): Promise<PrivateDisplay> {
  const folder = mkdtempSync(join(tmpdir(), 'quillora-xorg-'));
  writeFileSync(join(folder, 'xorg.conf'), dummyServerConfig(1920 + 1280, 1080));
  const args = ['-config', join(folder, 'xorg.conf'), '-configdir', folder, '-logfile', join(folder, 'log')];
  const { server, env } = await startXServer(
    'Xorg',
    [...args, '-nolisten', 'tcp', '-novtswitch', '-sharevts'],
    'the Xorg server with the dummy driver',
  ).catch((error) => {
    const log = existsSync(join(folder, 'log')) ? readFileSync(join(folder, 'log'), 'utf8').split('\n').slice(-8).join('\n') : '';
    rmSync(folder, { recursive: true, force: true });
    throw new Error(`${(error as Error).message}\n${log}`);
  });
  const windowManager: ChildProcess[] = [];
  const stop = () => {
    windowManager.forEach((child) => child.kill('SIGTERM'));
    server.kill('SIGTERM');
    rmSync(folder, { recursive: true, force: true });
  };
  try {
    const randr = (...args: string[]) => {
      if (toolIn(env, 'xrandr', args) === undefined) throw new Error(`xrandr ${args.join(' ')} failed`);
    };
    randr('--output', 'DUMMY0', '--mode', '1920x1080', '--pos', '0x0', '--primary');
    randr('--addmode', 'DUMMY1', '1280x720');
    randr('--output', 'DUMMY1', '--mode', '1280x720', '--pos', '1920x0');
    // The dummy driver reports the second output connected only once a client asks for the
    // outputs to be probed, which plain `xrandr` does; programs that read the current state
    // (GTK does) see one monitor until then.
    randr('--query');
    if (!/^Monitors: 2$/m.test(toolIn(env, 'xrandr', ['--listmonitors']) ?? '')) throw new Error('xrandr set up no second monitor');
    windowManager.push(await startOpenbox(env, 'the two-monitor display'));
  } catch (error) {
    stop();
    throw error;
  }
  return { env, stop };
}

/** Like tool(), on another display. */
export function toolIn(env: NodeJS.ProcessEnv, command: string, args: string[]): string | undefined {
  try {
    return execFileSync(command, args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return undefined;
  }
}
