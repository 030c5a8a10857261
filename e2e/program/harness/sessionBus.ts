import { spawn, type ChildProcess } from 'node:child_process';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serverStartMs, tool, waitFor } from './program';

/** A process that prints lines on stdout, started once it has printed a line matching `ready`. */
export interface Printing {
  child: ChildProcess;
  lines(): string[];
  stop(): void;
}

export async function startPrinting(command: string, args: string[], env: NodeJS.ProcessEnv, ready: RegExp): Promise<Printing> {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout?.setEncoding('utf8').on('data', (chunk: string) => (out += chunk));
  const lines = () => out.split('\n').filter((line) => line.length > 0);
  const stop = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  };
  try {
    await waitFor(() => lines().find((line) => ready.test(line)), `${command} to start`, serverStartMs);
  } catch (error) {
    stop();
    throw error;
  }
  return { child, lines, stop };
}

/**
 * The arguments of `dbus-daemon` for a private session bus that starts no services (see
 * tools/session-bus.conf), printing its address on stdout.
 */
// Found from this module's address: the benchmarks load it as an ES module, without __dirname.
export const sessionBusArgs = [
  `--config-file=${fileURLToPath(new URL('../../../tools/session-bus.conf', import.meta.url))}`,
  '--nofork',
  '--print-address',
];

/** A D-Bus session bus of its own: the environment that uses it, and how to end it. */
export async function startSessionBus(env: NodeJS.ProcessEnv): Promise<{ env: NodeJS.ProcessEnv; stop(): void }> {
  const bus = await startPrinting('dbus-daemon', sessionBusArgs, env, /^unix:/);
  return { env: { ...env, DBUS_SESSION_BUS_ADDRESS: bus.lines()[0].trim() }, stop: bus.stop };
}

/**
 * The stand-in screen-saver service on the bus of `env`: its calls, one a line ("Inhibit
 * <application>|<reason> -> <cookie>", "UnInhibit <cookie>", "Inhibit refused"). Cookies start
 * at `firstCookie`; the first `refusals` Inhibit calls fail.
 */
export async function startScreenSaver(env: NodeJS.ProcessEnv, firstCookie = 41, refusals = 0) {
  const script = join(__dirname, 'fake-screensaver.py');
  const saver = await startPrinting('/usr/bin/python3', [script, String(firstCookie), String(refusals)], env, /^ready$/);
  return { ...saver, calls: () => saver.lines().filter((line) => line !== 'ready') };
}

/**
 * The stand-in desktop portal (its Inhibit only) on the bus of `env`: its calls, one a line
 * ("Inhibit <window>|<flags>|<reason> -> <handle>", "Close <handle>").
 */
export async function startPortal(env: NodeJS.ProcessEnv) {
  const portal = await startPrinting('/usr/bin/python3', [join(__dirname, 'fake-portal.py')], env, /^ready$/);
  return { ...portal, calls: () => portal.lines().filter((line) => line !== 'ready') };
}

/** The X screen saver's state on the test display: '0' off, '1' on. */
export const xScreenSaverState = () => tool('/usr/bin/python3', [join(__dirname, 'screen-saver-state.py')])?.trim();
