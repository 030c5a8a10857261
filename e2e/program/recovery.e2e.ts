import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { differingPixels, hex } from '../harness/browser';
import { colourDistance, dimmed } from '../settingsPage';
import {
  clientGeometry,
  darkNear,
  exitWithin,
  findWindow,
  grabScreen,
  privateEnv,
  startProgram,
  tool,
  waitFor,
  webProcesses,
  windowState,
  type Running,
} from './harness/program';
import { openProgramScreen, untilSheet, until, untilTakesKeys } from './harness/screen';
import { startScreenSaver, startSessionBus, xScreenSaverState } from './harness/sessionBus';
import { freePort, startSession, type DriverSession } from './harness/webdriver';

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/**
 * Puts a magenta square in the page's top-left corner. The window goes on showing a page's
 * last frame until the next page draws, so a screen without the square is the next page's.
 */
const markOldPage = `const mark = document.createElement('div');
  mark.style.cssText = 'position: fixed; left: 0; top: 0; width: 50px; height: 50px; background: #ff00ff; z-index: 1000';
  document.body.append(mark);
  return null;`;

/**
 * The page's process killed while the screen is locked on a blue plate: the program reloads
 * the page with the same plate, lock and fullscreen, and says so once on stderr.
 */
describe('recovery when the page process dies in the real program', () => {
  let session: DriverSession;
  let id: string;

  const fullscreen = () => windowState(id).includes('_NET_WM_STATE_FULLSCREEN');
  const text = () => session.execute<string>('return document.body.innerText;');
  const centre = async (testId: string) =>
    session.execute<{ x: number; y: number }>(
      `const r = document.querySelector('[data-testid="${testId}"]').getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    );
  const aboutIt = () => session.stderrLines().filter((line) => line.startsWith("The page's process"));

  beforeAll(async () => {
    ({ session } = await openProgramScreen());
    id = (await waitFor(() => findWindow('Quillora'), 'the window "Quillora"'))!;
  });

  afterAll(async () => {
    await session?.close();
  });

  it('comes back as it was, locked and fullscreen, and Control still unlocks', async () => {
    // Fullscreen first (locking goes there, unlocking stays), so the still taken when the sheet
    // closes has the screen's size: a still taken in the window would be scaled up to cover
    // the screen, a picture the fresh page after the death rightly draws at its true size.
    tool('xdotool', ['key', 'ctrl']);
    await waitFor(() => (fullscreen() ? true : undefined), 'fullscreen');
    await until(async () => (await text()).includes('Screen Locked'), 'locked');
    tool('xdotool', ['key', 'ctrl']);
    await until(async () => (await text()).includes('Screen Unlocked'), 'unlocked');

    // A blue plate from the sheet.
    tool('xdotool', ['key', 'space']);
    await untilSheet(session, true);
    const swatch = await centre('background-#0047bb');
    tool('xdotool', ['mousemove', String(swatch.x), String(swatch.y), 'click', '1']);
    await until(async () => colourDistance(hex(grabScreen().at(100, 100)), dimmed('#0047bb')) <= 2, 'the blue plate');
    tool('xdotool', ['key', 'space']);
    await until(async () => (await session.execute<boolean>('return document.querySelector(\'[data-testid="still"]\')?.tagName === "CANVAS"')), 'the still');

    // Locked, and the plate as it shows once the message has faded.
    tool('xdotool', ['key', 'ctrl']);
    await until(async () => (await text()).includes('Screen Locked'), 'locked');
    expect(fullscreen()).toBe(true);
    await until(async () => !(await text()).includes('Screen Locked'), 'the lock message to go');
    const shown = grabScreen();

    // The window goes on showing the dead page's last frame until the new page draws, and
    // that frame is the plate too: a square only the old page has tells the two apart.
    await session.execute(markOldPage);
    await waitFor(() => (hex(grabScreen().at(4, 4)) === '#ff00ff' ? true : undefined), "the old page's square");

    const program = Number(/= (\d+)/.exec(tool('xprop', ['-id', id, '_NET_WM_PID']) ?? '')?.[1]);
    const before = webProcesses(program);
    expect(before.length).toBeGreaterThan(0);
    const killed = Date.now();
    before.forEach((pid) => process.kill(pid, 'SIGKILL'));

    // A new page process, and the screen as it was before the square, pixel for pixel, full
    // screen. How long that takes is the machine's; what was last seen, and when, goes into
    // a failure.
    await waitFor(() => (webProcesses(program).some((pid) => !before.includes(pid)) ? true : undefined), 'a new web process');
    let seen = '';
    await waitFor(() => {
      const screen = grabScreen();
      const apart = differingPixels(shown, screen);
      seen = `${apart} pixels differ, top-left ${hex(screen.at(4, 4))}, ${Date.now() - killed} ms after the kill`;
      return apart === 0 ? true : undefined;
    }, 'the plate as before, from the new page', 30_000).catch((error: unknown) => {
      throw new Error(`${String(error)}; last seen: ${seen}`);
    });
    expect(fullscreen()).toBe(true);
    // The line was written before the reload; this process reads the pipe only between polls.
    await waitFor(() => (aboutIt().length > 0 ? true : undefined), 'the line about the page process');
    expect(aboutIt()).toHaveLength(1);
    expect(aboutIt()[0]).toMatch(/crashed|terminated|memory/);

    // The WebDriver session ends with the page's process, so the rest is seen on the X screen.
    // Still locked: Space opens no sheet. Control unlocks (were the lock lost, it would lock),
    // and then Space opens the sheet over the dimmed plate.
    const dim = () => colourDistance(hex(grabScreen().at(100, 100)), dimmed('#0047bb')) <= 2;
    tool('xdotool', ['key', 'space']);
    await sleep(1_000);
    expect(dim()).toBe(false);
    tool('xdotool', ['key', 'ctrl']);
    await sleep(500);
    tool('xdotool', ['key', 'space']);
    await waitFor(() => (dim() ? true : undefined), 'the sheet once unlocked');
    expect(aboutIt()).toHaveLength(1);
  }, 90_000);
});

/**
 * The record made after a death serves the reload that follows it only: when the page later
 * reloads itself, the plate the user chose since comes back, not the one from before the death.
 */
describe('the recovery record in the real program', () => {
  let program: Running | undefined;

  afterAll(() => {
    if (program && program.child.exitCode === null) program.child.kill('SIGKILL');
  });

  it('is used for the one reload after the death only', async () => {
    // Driven through the inspector server: a driver can attach again after the page's process died.
    const target = `127.0.0.1:${await freePort()}`;
    program = startProgram({ ...privateEnv(), WEBKIT_INSPECTOR_SERVER: target }, ['--automation']);
    const run = program;
    const id = await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
    tool('xdotool', ['windowactivate', '--sync', id]);
    const middle = () => {
      const g = clientGeometry(id);
      return hex(grabScreen().at(g.x + Math.round(g.width / 2), g.y + Math.round(g.height / 2)));
    };
    const corner = () => {
      const g = clientGeometry(id);
      return hex(grabScreen().at(g.x + 4, g.y + 4));
    };
    /** Marks the page now shown, so that what follows can wait for the next page's frames. */
    const markOld = async (session: DriverSession) => {
      await session.execute(markOldPage);
      await waitFor(() => (corner() === '#ff00ff' ? true : undefined), "the old page's square");
    };
    /** Waits for a frame of the next page (no square), showing the plate in `colour`. */
    const nextPageShows = async (colour: string) => {
      let seen = '';
      await waitFor(() => {
        seen = `corner ${corner()}, middle ${middle()}`;
        return corner() !== '#ff00ff' && middle() === colour ? true : undefined;
      }, `the next page's plate in ${colour}`).catch((error: unknown) => {
        throw new Error(`${String(error)}; last seen: ${seen}`);
      });
    };

    // Chooses a background on the sheet with X input, as a person does.
    const choose = async (session: DriverSession, colour: string) => {
      tool('xdotool', ['key', 'space']);
      await untilSheet(session, true);
      const swatch = await session.execute<{ x: number; y: number }>(
        `const r = document.querySelector('[data-testid="background-${colour}"]').getBoundingClientRect();
         return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
      );
      const g = clientGeometry(id);
      tool('xdotool', ['mousemove', String(g.x + swatch.x), String(g.y + swatch.y), 'click', '1']);
      tool('xdotool', ['key', 'space']);
      await untilSheet(session, false);
      await waitFor(() => (middle() === colour.toLowerCase() ? true : undefined), `the plate in ${colour}`);
    };

    const before = await startSession('', { target, timeoutMs: 20_000 });
    try {
      await untilTakesKeys(before);
      await choose(before, '#0047bb');
      await markOld(before);
    } finally {
      await before.close();
    }
    const pid = run.child.pid!;
    const dying = webProcesses(pid);
    dying.forEach((web) => process.kill(web, 'SIGKILL'));
    await waitFor(() => (/the page is reloaded as it was/.test(run.stderr()) ? true : undefined), 'the reload after the death');

    const after = await startSession('', { target, timeoutMs: 20_000 });
    try {
      // The reloaded page is pre-rendered too: keys reach it only once its script has the screen.
      await untilTakesKeys(after);
      await nextPageShows('#0047bb');
      await choose(after, '#2e2e2e');
      await markOld(after);
      // The page's own reload; the flag tells the new page from the old one.
      await after.execute('window.__beforeReload = true; location.reload();');
      await until(
        () => after.execute<boolean>('return !("__beforeReload" in window) && document.readyState === "complete"').catch(() => false),
        'the page reloaded',
      );
      await nextPageShows('#2e2e2e');
    } finally {
      await after.close();
    }
    tool('wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(run), run.stderr()).toBe(0);
  }, 90_000);
});

/**
 * A page whose process keeps dying is given up on: after the third death within a minute the
 * program stops reloading, says so once on stderr, lets the display sleep again (the X screen
 * saver and the session's screen-saver service), leaves fullscreen and shows a plain message in
 * the key colour's contrast in place of the plate; Escape or a click closes the window.
 */
describe('giving up on a page process that keeps dying in the real program', () => {
  const started: Running[] = [];
  const stops: (() => void)[] = [];
  let program: Running | undefined;

  afterAll(() => {
    tool('xset', ['s', 'default']);
    started.filter((run) => run.child.exitCode === null).forEach((run) => run.child.kill('SIGKILL'));
    stops.forEach((stop) => stop());
  });

  const lines = () => program!.stderr().split('\n').filter((line) => line.startsWith("The page's process"));

  it.each([
    { background: undefined, key: '#009933', text: '#ffffff', close: ['key', 'Escape'] },
    { background: 'white', key: '#ffffff', text: '#000000', close: ['click', '1'] },
  ])('shows the message in $text on $key after three deaths, closed by $close', async ({ background, key, text, close }) => {
    const bus = await startSessionBus(privateEnv());
    stops.push(bus.stop);
    const saver = await startScreenSaver(bus.env);
    stops.push(saver.stop);
    program = startProgram(bus.env, ['--lock', ...(background ? ['--background', background] : [])]);
    started.push(program);
    const pid = program.child.pid!;
    const id = await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
    const fullscreen = () => windowState(id).includes('_NET_WM_STATE_FULLSCREEN');
    const plateShown = () => {
      const g = clientGeometry(id);
      return darkNear(grabScreen(), g.x + 0.1 * g.width, g.y + 0.1 * g.height) ? true : undefined;
    };
    await waitFor(() => (saver.calls().length > 0 ? true : undefined), 'Inhibit');
    await waitFor(() => (fullscreen() ? true : undefined), 'fullscreen');

    for (let death = 1; death <= 3; death += 1) {
      const before = await waitFor(() => nonEmpty(webProcesses(pid)), 'a web process');
      await waitFor(plateShown, `the plate before death ${death}`);
      before.forEach((web) => process.kill(web, 'SIGKILL'));
      await waitFor(() => (lines().length === death ? true : undefined), `the line about death ${death}`);
    }
    expect(lines().slice(0, 2)).toEqual(Array(2).fill(expect.stringMatching(/; the page is reloaded as it was$/)));
    expect(lines()[2]).toMatch(/ three times within a minute; the page is not reloaded again$/);

    // The display is let go and the window leaves fullscreen.
    await waitFor(() => (saver.calls().length === 2 ? true : undefined), 'UnInhibit');
    expect(saver.calls()).toEqual(['Inhibit Quillora|Showing a reference plate -> 41', 'UnInhibit 41']);
    await waitFor(() => (fullscreen() ? undefined : true), 'the window out of fullscreen');

    // Everything in the window that is not the key colour is the message: text-coloured
    // pixels in a band around the middle, and no markers anywhere else.
    const ink = await waitFor(() => {
      const g = clientGeometry(id);
      const screen = grabScreen();
      let box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity, solid: 0, g };
      for (let y = g.y; y < g.y + g.height; y += 1) {
        for (let x = g.x; x < g.x + g.width; x += 1) {
          const colour = hex(screen.at(x, y));
          if (colour === key) continue;
          if (colour === text) box.solid += 1;
          box = { ...box, left: Math.min(box.left, x), top: Math.min(box.top, y), right: Math.max(box.right, x), bottom: Math.max(box.bottom, y) };
        }
      }
      return box.solid > 500 ? box : undefined;
    }, 'the message in the window');
    const g = ink.g;
    const middle = { x: g.x + g.width / 2, y: g.y + g.height / 2 };
    expect(ink.left).toBeGreaterThan(g.x + 0.15 * g.width);
    expect(ink.right).toBeLessThan(g.x + 0.85 * g.width);
    expect(ink.top).toBeGreaterThan(g.y + 0.3 * g.height);
    expect(ink.bottom).toBeLessThan(g.y + 0.7 * g.height);
    expect(Math.abs((ink.left + ink.right) / 2 - middle.x)).toBeLessThan(0.05 * g.width);

    // No reload after the last death, and the program keeps running until the window closes.
    expect(webProcesses(pid)).toEqual([]);
    expect(program.child.exitCode).toBeNull();
    expect(lines()).toHaveLength(3);

    // The X screen saver, due after one idle second, comes on again.
    tool('xset', ['s', '1', '1']);
    tool('xset', ['s', 'reset']);
    await waitFor(() => (xScreenSaverState() === '1' ? true : undefined), 'the X screen saver');
    tool('xset', ['s', 'default']);

    tool('xdotool', ['mousemove', String(Math.round(middle.x)), String(Math.round(middle.y)), ...close]);
    expect(await exitWithin(program), program.stderr()).toBe(0);
  }, 90_000);
});

function nonEmpty<T>(list: T[]): T[] | undefined {
  return list.length > 0 ? list : undefined;
}
