import { spawn, type ChildProcess } from 'node:child_process';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { exitWithin, findWindow, privateEnv, startProgram, tool, waitFor, windowState, type Running } from './harness/program';
import { startScreenSaver, startSessionBus } from './harness/sessionBus';

const harness = join(__dirname, 'harness');
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Starts a process and resolves once it has printed a line matching `ready`. */
function startPrinting(command: string, args: string[], env: NodeJS.ProcessEnv, ready: RegExp) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout?.setEncoding('utf8').on('data', (chunk: string) => (out += chunk));
  const lines = () => out.split('\n').filter((line) => line.length > 0);
  const started = waitFor(() => lines().find((line) => ready.test(line)), `${command} to start`, 10_000);
  return { child, lines, started };
}

/** The X screen saver's state: 0 off, 1 on. */
const saverState = () => tool('/usr/bin/python3', [join(harness, 'screen-saver-state.py')])?.trim();

/**
 * The display is kept awake while fullscreen or locked: a private session bus with a stand-in
 * screen-saver service records Inhibit and UnInhibit, and the X screen saver, set to start
 * after one idle second, must stay off while the program holds it off.
 */
describe('the display kept awake by the real program', () => {
  const processes: ChildProcess[] = [];
  let saver: ReturnType<typeof startPrinting>;
  let program: Running;
  let id: string;
  const fullscreen = () => windowState(id).includes('_NET_WM_STATE_FULLSCREEN');
  const calls = () => saver.lines().filter((line) => line !== 'ready');

  beforeAll(async () => {
    const bus = startPrinting('dbus-daemon', ['--session', '--nofork', '--print-address'], process.env, /^unix:/);
    processes.push(bus.child);
    const env = { ...privateEnv(), DBUS_SESSION_BUS_ADDRESS: (await bus.started).trim() };
    saver = startPrinting('/usr/bin/python3', [join(harness, 'fake-screensaver.py')], env, /^ready$/);
    processes.push(saver.child);
    await saver.started;
    program = startProgram(env);
    id = await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
  });

  afterAll(() => {
    tool('xset', ['s', 'default']);
    if (program && program.child.exitCode === null) program.child.kill('SIGKILL');
    processes.reverse().forEach((child) => child.kill('SIGTERM'));
  });

  it('inhibits once while locked or fullscreen, lets go when windowed and at exit', async () => {
    // Control locks and goes fullscreen once the page's script has taken the keys over.
    for (let attempt = 0; attempt < 10 && !fullscreen(); attempt += 1) {
      tool('xdotool', ['key', 'ctrl']);
      await waitFor(() => (fullscreen() ? true : undefined), 'fullscreen', 3_000).catch(() => undefined);
    }
    expect(fullscreen()).toBe(true);
    await waitFor(() => (calls().length > 0 ? true : undefined), 'Inhibit', 3_000);
    await sleep(300);
    expect(calls()).toEqual(['Inhibit Quillora|Showing a reference plate -> 41']);

    // The X screen saver, due after one idle second, stays off.
    tool('xset', ['s', '1', '1']);
    tool('xset', ['s', 'reset']);
    await sleep(2_500);
    expect(saverState()).toBe('0');

    // Unlocked but still fullscreen: still held.
    tool('xdotool', ['key', 'ctrl']);
    await sleep(700);
    expect(fullscreen()).toBe(true);
    expect(calls()).toHaveLength(1);

    // Windowed and unlocked: let go, with the cookie, and the screen saver comes on.
    tool('xdotool', ['key', 'Escape']);
    await waitFor(() => (calls().length === 2 ? true : undefined), 'UnInhibit', 3_000);
    expect(calls()[1]).toBe('UnInhibit 41');
    await sleep(2_500);
    expect(saverState()).toBe('1');
    tool('xset', ['s', 'reset']);

    // Locked again, then the window closed: released on the way out.
    tool('xdotool', ['key', 'ctrl']);
    await waitFor(() => (calls().length === 3 ? true : undefined), 'Inhibit again', 3_000);
    expect(calls()[2]).toBe('Inhibit Quillora|Showing a reference plate -> 42');
    tool('wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(program), program.stderr()).toBe(0);
    expect(calls().slice(3)).toEqual(['UnInhibit 42']);
    expect(program.stderr()).toBe('');
  });

  it('says once on stderr that there is no screen-saver service, and nothing else', async () => {
    const bus = startPrinting('dbus-daemon', ['--session', '--nofork', '--print-address'], process.env, /^unix:/);
    processes.push(bus.child);
    const alone = startProgram({ ...privateEnv(), DBUS_SESSION_BUS_ADDRESS: (await bus.started).trim() });
    const window = await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
    const isFullscreen = () => windowState(window).includes('_NET_WM_STATE_FULLSCREEN');
    for (let attempt = 0; attempt < 10 && !isFullscreen(); attempt += 1) {
      tool('xdotool', ['key', 'ctrl']);
      await waitFor(() => (isFullscreen() ? true : undefined), 'fullscreen', 3_000).catch(() => undefined);
    }
    tool('xdotool', ['key', 'Escape']);
    await sleep(500);
    tool('xdotool', ['key', 'ctrl']);
    await sleep(1_000);
    tool('wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(alone)).toBe(0);
    expect(alone.stderr().split('\n').filter(Boolean)).toEqual([
      expect.stringMatching(/^keep awake: no screen-saver service on the session bus \(.*\); only the X screen saver is held off$/),
    ]);
  });

  /** A locked start on a bus of its own, ended with its bus after `body`. */
  async function lockedStart(body: (env: NodeJS.ProcessEnv, run: Running) => Promise<void>) {
    const bus = await startSessionBus(privateEnv());
    const run = startProgram(bus.env, ['--lock']);
    try {
      await body(bus.env, run);
    } finally {
      if (run.child.exitCode === null) run.child.kill('SIGKILL');
      bus.stop();
    }
  }

  it('asks a restarted service again and never hands it the old cookie', async () => {
    await lockedStart(async (env, run) => {
      const first = await startScreenSaver(env, 41);
      try {
        await waitFor(() => (first.calls().length > 0 ? true : undefined), 'Inhibit');
        expect(first.calls()).toEqual(['Inhibit Quillora|Showing a reference plate -> 41']);
      } finally {
        first.stop();
      }
      const second = await startScreenSaver(env, 100);
      try {
        await waitFor(() => (second.calls().length > 0 ? true : undefined), 'Inhibit from the new service');
        expect(second.calls()).toEqual(['Inhibit Quillora|Showing a reference plate -> 100']);
        tool('wmctrl', ['-c', 'Quillora']);
        expect(await exitWithin(run), run.stderr()).toBe(0);
        expect(second.calls()).toEqual(['Inhibit Quillora|Showing a reference plate -> 100', 'UnInhibit 100']);
        expect(run.stderr()).toBe('');
      } finally {
        second.stop();
      }
    });
  });

  it('asks a service that starts later, and again after a refusal', async () => {
    await lockedStart(async (env, run) => {
      // No service yet: the request fails and is said once.
      await waitFor(() => (/keep awake: no screen-saver service/.test(run.stderr()) ? true : undefined), 'the line about no service');
      const saver = await startScreenSaver(env, 41, 1);
      try {
        await waitFor(() => (saver.calls().length >= 2 ? true : undefined), 'Inhibit after the refusal');
        expect(saver.calls()).toEqual(['Inhibit refused', 'Inhibit Quillora|Showing a reference plate -> 41']);
        tool('wmctrl', ['-c', 'Quillora']);
        expect(await exitWithin(run), run.stderr()).toBe(0);
        expect(saver.calls().slice(2)).toEqual(['UnInhibit 41']);
        expect(run.stderr().split('\n').filter(Boolean)).toHaveLength(1);
      } finally {
        saver.stop();
      }
    });
  });
});
