import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { decodePng, differingPixels, type Picture } from '../../harness/browser';
import { privateEnv, serverStartMs, startXServer, toolIn, waitFor } from './program';
import { sessionBusArgs } from './sessionBus';

/**
 * Weston, the reference Wayland compositor, headless with its pixman renderer: the program is
 * started on it with GDK_BACKEND=wayland and no DISPLAY. Each compositor has its own runtime
 * folder (mode 0700, as a login session's) and its own session bus; screenshots come from
 * weston-screenshooter, which Weston allows only when started with --debug. Weston's headless
 * backend has no seat, so keys reach the program through WebDriver only; where a test needs
 * the compositor's own pointer (the wheel), Weston runs on an X server of its own instead.
 */
export interface WestonOptions {
  /** The output's scale factor. */
  scale?: number;
  /** Seconds without input before the shell fades the outputs to black (0: never). */
  idleSeconds?: number;
  /**
   * Outputs of 1920 × 1080 side by side. More than one runs a second Weston on the first with
   * its Wayland backend, which can make several outputs (the headless backend makes one).
   */
  outputs?: number;
  /**
   * A seat: Weston runs with its X11 backend on a private Xvfb with no window manager, so that
   * the X server's pointer and keyboard (driven by `input`, xdotool) are the compositor's seat.
   */
  seat?: boolean;
}

export interface Weston {
  /** For the program: this compositor, its runtime folder and bus, a data home of its own. */
  env: NodeJS.ProcessEnv;
  /** Everything the compositor's protocol scope has shown since `watchProtocol()`. */
  protocol(): string[];
  /** Starts recording the Wayland requests and events of every client. */
  watchProtocol(): Promise<void>;
  /** The whole of every output, as the compositor composed it. */
  screenshot(): Promise<Picture>;
  /** Runs xdotool on the X server under the compositor (with `seat` only). */
  input(args: (string | number)[]): void;
  /** Process ids of the processes with this command name started on this compositor. */
  processes(name: string): number[];
  stop(): void;
}

const running = new Set<ChildProcess>();
const folders = new Set<string>();
// A test that fails or times out must leave no compositor behind.
process.once('exit', () => {
  running.forEach((child) => child.kill('SIGKILL'));
  folders.forEach((folder) => rmSync(folder, { recursive: true, force: true }));
});

function track(child: ChildProcess): ChildProcess {
  running.add(child);
  child.once('exit', () => running.delete(child));
  return child;
}

function collect(child: ChildProcess): () => string {
  let out = '';
  child.stdout?.setEncoding('utf8').on('data', (chunk: string) => (out += chunk));
  return () => out;
}

async function ended(child: ChildProcess, what: string): Promise<string> {
  const code = await new Promise<number | null>((done) => child.once('exit', done));
  return `${what} exited with ${code}`;
}

function processesOn(runtime: string, name: string): number[] {
  const mark = Buffer.from(`XDG_RUNTIME_DIR=${runtime}\0`);
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === name.slice(0, 15) && readFileSync(`/proc/${pid}/environ`).includes(mark);
      } catch {
        return false;
      }
    })
    .map(Number);
}

export async function startWeston(options: WestonOptions = {}): Promise<Weston> {
  const { scale = 1, idleSeconds = 0, outputs = 1, seat = false } = options;
  const runtime = mkdtempSync(join(tmpdir(), 'quillora-wayland-'));
  folders.add(runtime);
  chmodSync(runtime, 0o700);
  const shots = join(runtime, 'shots');
  mkdirSync(shots);
  const children: ChildProcess[] = [];
  const stop = () => {
    children.reverse().forEach((child) => child.kill('SIGTERM'));
    rmSync(runtime, { recursive: true, force: true });
    folders.delete(runtime);
  };
  const base: NodeJS.ProcessEnv = { ...process.env, XDG_RUNTIME_DIR: runtime };
  delete base.DISPLAY;
  delete base.WAYLAND_DISPLAY;
  try {
    const bus = track(spawn('dbus-daemon', sessionBusArgs, { env: base, stdio: ['ignore', 'pipe', 'ignore'] }));
    children.push(bus);
    const busOut = collect(bus);
    const address = await waitFor(() => busOut().split('\n')[0].match(/^unix:\S+/)?.[0], 'the session bus', serverStartMs);

    const compositor = async (socket: string, args: string[], env: NodeJS.ProcessEnv) => {
      const log = join(runtime, `${socket}.log`);
      const child = track(spawn('weston', [...args, '--use-pixman', '--debug', `--socket=${socket}`, '--no-config', `--log=${log}`], { env, stdio: 'ignore' }));
      children.push(child);
      const gone = ended(child, `weston on ${socket}`);
      await waitFor(
        () => (existsSync(join(runtime, socket)) && readFileSync(log, 'utf8').includes('launching') ? true : undefined),
        `weston on ${socket}`,
        serverStartMs,
      ).catch(async (error) => {
        throw new Error(`${(error as Error).message}: ${child.exitCode === null ? '' : await gone}\n${existsSync(log) ? readFileSync(log, 'utf8') : ''}`);
      });
    };
    // Each output is 1920 × 1080 device pixels whatever the scale.
    const geometry = [`--width=${1920 / scale}`, `--height=${1080 / scale}`, `--scale=${scale}`, `--idle-time=${idleSeconds}`];
    let socket = 'headless';
    let x: NodeJS.ProcessEnv | undefined;
    if (seat) {
      const { server, env: display } = await startXServer('Xvfb', ['-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], 'the X server under Weston');
      track(server);
      children.push(server);
      x = { ...base, DISPLAY: display.DISPLAY };
      socket = 'seated';
      await compositor(socket, ['--backend=x11-backend.so', ...geometry], x);
    } else {
      await compositor(socket, ['--backend=headless-backend.so', ...geometry], base);
    }
    if (outputs > 1) {
      await compositor('outputs', ['--backend=wayland-backend.so', `--output-count=${outputs}`, ...geometry], { ...base, WAYLAND_DISPLAY: socket });
      socket = 'outputs';
    }

    const env: NodeJS.ProcessEnv = { ...privateEnv(base), GDK_BACKEND: 'wayland', WAYLAND_DISPLAY: socket, DBUS_SESSION_BUS_ADDRESS: address };
    let protocol: (() => string) | undefined;
    return {
      env,
      protocol: () => (protocol?.() ?? '').split('\n').filter(Boolean),
      async watchProtocol() {
        const child = track(spawn('weston-debug', ['proto'], { env, stdio: ['ignore', 'pipe', 'ignore'] }));
        children.push(child);
        const dump = collect(child);
        protocol = dump;
        // Subscribed once a client's first request shows up in the dump.
        for (let attempt = 0; !dump().includes('get_registry'); attempt += 1) {
          if (attempt === 20) throw new Error('the protocol dump shows no client');
          spawn('weston-info', [], { env, stdio: 'ignore' });
          await waitFor(() => (dump().includes('get_registry') ? true : undefined), 'a client in the dump', 500).catch(() => undefined);
        }
      },
      async screenshot() {
        readdirSync(shots).forEach((name) => rmSync(join(shots, name)));
        const child = track(spawn('weston-screenshooter', [], { env, cwd: shots, stdio: 'ignore' }));
        const code = await new Promise<number | null>((done) => child.once('exit', done));
        const [name] = readdirSync(shots);
        if (code !== 0 || name === undefined) throw new Error(`weston-screenshooter exited with ${code}`);
        return decodePng(readFileSync(join(shots, name)));
      },
      input: (args) => {
        if (x === undefined || toolIn(x, 'xdotool', args.map(String)) === undefined) throw new Error(`xdotool ${args.join(' ')} failed`);
      },
      processes: (name) => processesOn(runtime, name),
      stop,
    };
  } catch (error) {
    stop();
    throw error;
  }
}


/** Polls an asynchronous `probe` (a screenshot, say) until it gives a value. */
export async function eventually<T>(probe: () => Promise<T | undefined>, what: string, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

/**
 * The screen once it shows what is wanted and has stopped changing (two pictures in a row
 * alike): a box that has left the page may still be fading on the screen for a frame or two.
 */
export async function settled(weston: Weston, wanted: (shot: Picture) => boolean, what: string): Promise<Picture> {
  let before: Picture | undefined;
  return eventually(async () => {
    const shot = await weston.screenshot();
    const steady = before !== undefined && differingPixels(before, shot) === 0;
    before = shot;
    return steady && wanted(shot) ? shot : undefined;
  }, what);
}
