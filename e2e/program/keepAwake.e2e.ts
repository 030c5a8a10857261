import { afterEach, describe, expect, it } from 'vitest';
import { exitWithin, findWindow, privateEnv, startProgram, tool, waitFor, windowState, type Running } from './harness/program';
import { openProgramScreen, until } from './harness/screen';
import { startPortal, startScreenSaver, startSessionBus, xScreenSaverState } from './harness/sessionBus';

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const inhibit = (cookie: number) => `Inhibit Quillora|Showing a reference plate -> ${cookie}`;

/**
 * The display is kept awake while fullscreen or locked: a session bus of the test's own with a
 * stand-in screen-saver service records Inhibit and UnInhibit, and the X screen saver, set to
 * start after one idle second, must stay off while the program holds it off.
 */
describe('the display kept awake by the real program', () => {
  // Ended after each test, passed or failed, the program first.
  const cleanups: (() => void | Promise<void>)[] = [];
  afterEach(async () => {
    tool('xset', ['s', 'default']);
    for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
  });

  /** A start on a bus of its own with these options, ended after the test. */
  async function startOnOwnBus(args: string[]): Promise<{ env: NodeJS.ProcessEnv; run: Running }> {
    const bus = await startSessionBus(privateEnv());
    cleanups.push(bus.stop);
    const run = startProgram(bus.env, args);
    cleanups.push(() => {
      if (run.child.exitCode === null) run.child.kill('SIGKILL');
    });
    return { env: bus.env, run };
  }

  it('inhibits once while locked or fullscreen, lets go when windowed and at exit', async () => {
    const bus = await startSessionBus(privateEnv());
    cleanups.push(bus.stop);
    const saver = await startScreenSaver(bus.env);
    cleanups.push(saver.stop);
    const { session } = await openProgramScreen({ env: bus.env });
    cleanups.push(() => session.close());
    const id = (await waitFor(() => findWindow('Quillora'), 'the window "Quillora"'))!;
    const fullscreen = () => windowState(id).includes('_NET_WM_STATE_FULLSCREEN');
    const announced = (text: string) =>
      until(
        () => session.execute<boolean>(`return document.querySelector('[data-testid="lock-announcement"]')?.textContent === ${JSON.stringify(text)}`),
        text,
      );
    // Bridge requests are handled in order: once this answers, the host has every report before it.
    const hostCaughtUp = () => session.execute('return window.__QUILLORA_HOST__.invoke("main", "isFullscreen", {})');

    // Control locks and goes fullscreen.
    tool('xdotool', ['key', 'ctrl']);
    await announced('Screen Locked');
    await waitFor(() => (fullscreen() ? true : undefined), 'fullscreen');
    await waitFor(() => (saver.calls().length > 0 ? true : undefined), 'Inhibit');
    await hostCaughtUp();

    // The X screen saver, due after one idle second, stays off all along.
    tool('xset', ['s', '1', '1']);
    tool('xset', ['s', 'reset']);
    for (const start = Date.now(); Date.now() - start < 2_500; await sleep(250)) expect(xScreenSaverState()).toBe('0');
    expect(saver.calls()).toEqual([inhibit(41)]);

    // Unlocked but still fullscreen: still held.
    tool('xdotool', ['key', 'ctrl']);
    await announced('Screen Unlocked');
    await hostCaughtUp();
    expect(fullscreen()).toBe(true);
    expect(saver.calls()).toEqual([inhibit(41)]);

    // Windowed and unlocked: let go, with the cookie, and the screen saver comes on.
    tool('xdotool', ['key', 'Escape']);
    await waitFor(() => (saver.calls().length === 2 ? true : undefined), 'UnInhibit');
    expect(saver.calls()[1]).toBe('UnInhibit 41');
    await waitFor(() => (xScreenSaverState() === '1' ? true : undefined), 'the X screen saver');
    tool('xset', ['s', 'default']);
    tool('xset', ['s', 'reset']);

    // Locked again, then the window closed: released on the way out.
    tool('xdotool', ['key', 'ctrl']);
    await waitFor(() => (saver.calls().length === 3 ? true : undefined), 'Inhibit again');
    expect(saver.calls()[2]).toBe(inhibit(42));
    tool('wmctrl', ['-c', 'Quillora']);
    await waitFor(() => (findWindow('Quillora') ? undefined : true), 'the window to close');
    await waitFor(() => (saver.calls().length === 4 ? true : undefined), 'UnInhibit at exit');
    expect(saver.calls()[3]).toBe('UnInhibit 42');
    expect(session.stderrLines().filter((line) => line.startsWith('keep awake'))).toEqual([]);
  });

  it.each(['--fullscreen', '--lock'])('holds the display from the start with %s, once fullscreen', async (option) => {
    const bus = await startSessionBus(privateEnv());
    cleanups.push(bus.stop);
    const saver = await startScreenSaver(bus.env);
    cleanups.push(saver.stop);
    const run = startProgram(bus.env, [option]);
    cleanups.push(() => {
      if (run.child.exitCode === null) run.child.kill('SIGKILL');
    });
    const id = (await waitFor(() => findWindow('Quillora', bus.env), 'the window "Quillora"'))!;
    await waitFor(() => (windowState(id).includes('_NET_WM_STATE_FULLSCREEN') ? true : undefined), 'fullscreen');

    // From the moment it is seen fullscreen, the X screen saver due after one idle second stays off.
    tool('xset', ['s', '1', '1']);
    tool('xset', ['s', 'reset']);
    for (const start = Date.now(); Date.now() - start < 2_500; await sleep(250)) expect(xScreenSaverState()).toBe('0');
    await waitFor(() => (saver.calls().length > 0 ? true : undefined), 'Inhibit');
    expect(saver.calls()).toEqual([inhibit(41)]);
    tool('wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(run), run.stderr()).toBe(0);
    expect(saver.calls()).toEqual([inhibit(41), 'UnInhibit 41']);
  });

  it('says once on stderr that there is no screen-saver service, however often it asks', async () => {
    const { run } = await startOnOwnBus(['--lock']);
    await waitFor(() => (run.stderr().length > 0 ? true : undefined), 'the line about the service');
    // Asked again after 1 s and 3 s: still the one line.
    await sleep(3_500);
    tool('wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(run)).toBe(0);
    expect(run.stderr().split('\n').filter(Boolean)).toEqual([
      expect.stringMatching(/^keep awake: no screen-saver service on the session bus \(.*\); only the X screen saver is held off$/),
    ]);
  });

  it('asks the desktop portal where one runs, closes its request to let go, and says what holds without a screen saver', async () => {
    const bus = await startSessionBus(privateEnv());
    cleanups.push(bus.stop);
    const portal = await startPortal(bus.env);
    cleanups.push(portal.stop);
    const { session } = await openProgramScreen({ env: bus.env });
    cleanups.push(() => session.close());
    const handle = (token: string) => expect.stringMatching(new RegExp(`^/org/freedesktop/portal/desktop/request/\\d+_\\d+/${token}$`));
    const calls = () => portal.calls().map((line) => line.split(' -> ')[1] ?? line);

    // Locked: idleness (8) inhibited for the program's window, the request named by its token.
    tool('xdotool', ['key', 'ctrl']);
    await waitFor(() => (portal.calls().length > 0 ? true : undefined), 'Inhibit');
    const window = Number(findWindow('Quillora', bus.env)).toString(16);
    expect(portal.calls()[0]).toMatch(new RegExp(`^Inhibit x11:${window}\\|8\\|Showing a reference plate -> `));
    expect(calls()).toEqual([handle('quillora1')]);
    // No screen-saver service on this bus: the line names what holds instead.
    await waitFor(() => (session.stderrLines().some((line) => line.startsWith('keep awake')) ? true : undefined), 'the line');
    expect(session.stderrLines().filter((line) => line.startsWith('keep awake'))).toEqual([
      expect.stringMatching(/^keep awake: no screen-saver service on the session bus \(.*\); the display is kept awake only by the X screen saver's suspend and the desktop portal$/),
    ]);

    // Unlocked and windowed: the request closed; locked again, a new one, closed at exit.
    tool('xdotool', ['key', 'ctrl']);
    tool('xdotool', ['key', 'Escape']);
    await waitFor(() => (portal.calls().length === 2 ? true : undefined), 'Close');
    expect(portal.calls()[1]).toBe(`Close ${calls()[0]}`);
    tool('xdotool', ['key', 'ctrl']);
    await waitFor(() => (portal.calls().length === 3 ? true : undefined), 'Inhibit again');
    expect(calls()[2]).toEqual(handle('quillora2'));
    tool('wmctrl', ['-c', 'Quillora']);
    await waitFor(() => (portal.calls().length === 4 ? true : undefined), 'Close at exit');
    expect(portal.calls()[3]).toBe(`Close ${calls()[2]}`);
  });

  it('asks a restarted service again and never hands it the old cookie', async () => {
    const { env, run } = await startOnOwnBus(['--lock']);
    const first = await startScreenSaver(env, 41);
    cleanups.push(first.stop);
    await waitFor(() => (first.calls().length > 0 ? true : undefined), 'Inhibit');
    expect(first.calls()).toEqual([inhibit(41)]);
    first.stop();
    const second = await startScreenSaver(env, 100);
    cleanups.push(second.stop);
    await waitFor(() => (second.calls().length > 0 ? true : undefined), 'Inhibit from the new service');
    expect(second.calls()).toEqual([inhibit(100)]);
    tool('wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(run), run.stderr()).toBe(0);
    expect(second.calls()).toEqual([inhibit(100), 'UnInhibit 100']);
    expect(first.calls()).toEqual([inhibit(41)]);
    expect(run.stderr()).toBe('');
  });

  it('asks a service that starts later, and again after a refusal', async () => {
    const { env, run } = await startOnOwnBus(['--lock']);
    // No service yet: the request fails and is said once.
    await waitFor(() => (/keep awake: no screen-saver service/.test(run.stderr()) ? true : undefined), 'the line about no service');
    const saver = await startScreenSaver(env, 41, 1);
    cleanups.push(saver.stop);
    await waitFor(() => (saver.calls().length >= 2 ? true : undefined), 'Inhibit after the refusal');
    expect(saver.calls()).toEqual(['Inhibit refused', inhibit(41)]);
    tool('wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(run), run.stderr()).toBe(0);
    expect(saver.calls().slice(2)).toEqual(['UnInhibit 41']);
    expect(run.stderr().split('\n').filter(Boolean)).toHaveLength(1);
  });
});
