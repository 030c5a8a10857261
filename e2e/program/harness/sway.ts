import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, chownSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { privateEnv, serverStartMs, waitFor } from './program';
import { sessionBusArgs } from './sessionBus';

/**
 * Sway, a wlroots compositor, headless with the pixman renderer: unlike Debian's Weston 10 it
 * offers the idle-inhibit protocol, and swayidle reports when it goes idle. Sway refuses to
 * run as root, so under root it runs as nobody, in a runtime folder of nobody's that root
 * (the program, swayidle) can still reach.
 */
export interface Sway {
  /** For the program: this compositor, a session bus and a data home of its own. */
  env: NodeJS.ProcessEnv;
  /** Runs swayidle with a timeout of `seconds`; its lines are "idle" and "resume". */
  watchIdle(seconds: number): () => string[];
  stop(): void;
}

const running = new Set<ChildProcess>();
process.once('exit', () => running.forEach((child) => child.kill('SIGKILL')));

function start(command: string, args: string[], env: NodeJS.ProcessEnv): { child: ChildProcess; out: () => string } {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  running.add(child);
  child.once('exit', () => running.delete(child));
  let out = '';
  child.stdout?.setEncoding('utf8').on('data', (chunk: string) => (out += chunk));
  return { child, out: () => out };
}

export async function startSway(): Promise<Sway> {
  const runtime = mkdtempSync(join(tmpdir(), 'quillora-sway-'));
  const nobody = 65534;
  const asRoot = process.getuid?.() === 0;
  if (asRoot) chownSync(runtime, nobody, nobody);
  chmodSync(runtime, 0o700);
  const config = join(tmpdir(), `quillora-sway-${process.pid}-${Date.now()}.conf`);
  writeFileSync(config, 'xwayland disable\noutput HEADLESS-1 resolution 1920x1080\n');
  const children: ChildProcess[] = [];
  const stop = () => {
    children.reverse().forEach((child) => child.kill('SIGTERM'));
    rmSync(runtime, { recursive: true, force: true });
    rmSync(config, { force: true });
  };
  const base: NodeJS.ProcessEnv = { ...process.env, XDG_RUNTIME_DIR: runtime };
  delete base.DISPLAY;
  delete base.WAYLAND_DISPLAY;
  try {
    const compositorEnv = { ...base, WLR_BACKENDS: 'headless', WLR_RENDERER: 'pixman', WLR_LIBINPUT_NO_DEVICES: '1' };
    const [command, args] = asRoot
      ? ['setpriv', [`--reuid=${nobody}`, `--regid=${nobody}`, '--clear-groups', 'sway', '-c', config]]
      : ['sway', ['-c', config]];
    children.push(start(command, args as string[], compositorEnv).child);
    const socket = await waitFor(() => readdirSync(runtime).find((name) => /^wayland-\d+$/.test(name)), 'sway', serverStartMs);
    const bus = start('dbus-daemon', sessionBusArgs, base);
    children.push(bus.child);
    const address = await waitFor(() => bus.out().match(/^unix:\S+/)?.[0], 'the session bus', serverStartMs);
    const env: NodeJS.ProcessEnv = { ...privateEnv(base), GDK_BACKEND: 'wayland', WAYLAND_DISPLAY: socket, DBUS_SESSION_BUS_ADDRESS: address };
    return {
      env,
      watchIdle(seconds) {
        const idle = start('swayidle', ['-w', 'timeout', String(seconds), 'echo idle', 'resume', 'echo resume'], env);
        children.push(idle.child);
        return () => idle.out().split('\n').filter(Boolean);
      },
      stop,
    };
  } catch (error) {
    stop();
    throw error;
  }
}
