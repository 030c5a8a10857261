import { spawnSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { differingPixels, hex, type Picture } from '../harness/browser';
import { darkNear, exitWithin, programPath, startProgram, waitFor, type Geometry, type Running } from '../program/harness/program';
import { untilSheet, until, untilTakesKeys } from '../program/harness/screen';
import { startSession, type DriverSession } from '../program/harness/webdriver';
import { eventually, settled, startWeston, type Weston } from '../program/harness/weston';

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const [control, escape, space] = ['\uE009', '\uE00C', ' '];
const output = { x: 0, y: 0, width: 1920, height: 1080 };

/** The plate's marks: dark near the four 10 % corner points of the area. */
const cornersMarked = (screen: Picture, a: Geometry) =>
  [0.1, 0.9].every((fx) => [0.1, 0.9].every((fy) => darkNear(screen, a.x + fx * a.width, a.y + fy * a.height, 20)));
const centre = (screen: Picture, a: Geometry) => hex(screen.at(Math.round(a.x + a.width / 2), Math.round(a.y + a.height / 2)));

/** The program's page under WebDriver on a Weston, and what it shows. */
function pageOn(session: DriverSession) {
  const text = () => session.execute<string>('return document.body.innerText;');
  /** The web view on the screen: the window is maximized, so the view ends at the output's foot. */
  const view = async (): Promise<Geometry> => {
    const [width, height] = await session.execute<number[]>('return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio];');
    return { x: 0, y: 1080 - height, width, height };
  };
  const fullscreen = async () => {
    const area = await view();
    return area.width === 1920 && area.height === 1080;
  };
  return {
    text,
    view,
    /** Records every lock announcement from now on (each shows for 2 s only). */
    watchLock: () =>
      session.execute(
        `const region = document.querySelector('[data-testid="lock-announcement"]');
         window.lockAnnouncements = [];
         new MutationObserver(() => region.textContent && window.lockAnnouncements.push(region.textContent))
           .observe(region, { childList: true, subtree: true, characterData: true });
         return null;`,
      ),
    lockAnnounced: (text: string) =>
      until(() => session.execute<boolean>('return window.lockAnnouncements.includes(arguments[0]);', [text]), text),
    fullscreen,
    /** Waits until the page has taken the keys over. */
    ready: () => untilTakesKeys(session),
    async toggleSheet() {
      await session.pressKeys([space]);
      await untilSheet(session, true);
      await session.pressKeys([space]);
      await untilSheet(session, false);
    },
    /** The still that replaces the live layers once the sheet has closed, with one pixel marked. */
    async markStill() {
      await until(() => session.execute<boolean>('return document.querySelector(\'[data-testid="still"]\')?.tagName === \'CANVAS\''), 'the still');
      await session.execute(
        `const context = document.querySelector('[data-testid="still"]').getContext('2d');
         context.setTransform(1, 0, 0, 1, 0, 0);
         context.fillStyle = '#ff00ff';
         context.fillRect(0, 0, 1, 1);
         return null;`,
      );
    },
  };
}

/** The program's own lines: without a seat (Weston's headless backend has none) GDK complains of a missing keyboard. */
const ownLines = (lines: string[]) => lines.filter((line) => !line.includes("gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed"));

describe('the real program under Wayland (Weston)', () => {
  let weston: Weston;
  let session: DriverSession;
  let page: ReturnType<typeof pageOn>;

  beforeAll(async () => {
    weston = await startWeston();
    await weston.watchProtocol();
    session = await startSession(programPath, { env: weston.env });
    page = pageOn(session);
    await page.ready();
  });

  afterAll(async () => {
    await session?.close();
    weston?.stop();
  });

  const requests = (name: string) => weston.protocol().filter((line) => line.includes(` rq xdg_toplevel@`) && line.includes(`.${name}(`));

  it('opens titled "Quillora" with its application id, maximized, showing the plate', async () => {
    expect(requests('set_title').map((line) => line.split('.set_title')[1])).toEqual(['("Quillora")']);
    expect(requests('set_app_id').map((line) => line.split('.set_app_id')[1])).toEqual(['("com.ostrelle.quillora")']);
    expect(requests('set_maximized').length).toBeGreaterThan(0);
    const view = await page.view();
    expect(view.width).toBe(1920);
    await eventually(async () => {
      const screen = await weston.screenshot();
      return centre(screen, view) === '#009933' && cornersMarked(screen, view) ? true : undefined;
    }, 'the green plate with its markers');
  });

  it('Control locks and goes fullscreen, Control unlocks, Escape leaves fullscreen, Space opens the sheet', async () => {
    await page.watchLock();
    await session.pressKeys([control]);
    await until(page.fullscreen, 'fullscreen');
    await page.lockAnnounced('Screen Locked');
    expect(requests('set_fullscreen')).toHaveLength(1);
    // No screen-saver service on this bus, and Weston offers no idle inhibitor: said as it is.
    const keepAwake = () => session.stderrLines().filter((line) => line.startsWith('keep awake'));
    await waitFor(() => (keepAwake().length > 0 ? true : undefined), 'the line about keeping awake');
    expect(keepAwake()).toEqual([expect.stringMatching(/^keep awake: no screen-saver service on the session bus \(.*\); nothing else keeps the display awake$/)]);
    // Locked: Space opens nothing.
    await session.pressKeys([space]);
    await sleep(800);
    expect(await session.execute<boolean>('return document.querySelector(\'[data-testid="sheet"]\') === null')).toBe(true);
    await session.pressKeys([control]);
    await page.lockAnnounced('Screen Unlocked');
    expect(await page.fullscreen()).toBe(true);
    await session.pressKeys([escape]);
    await until(async () => !(await page.fullscreen()), 'windowed');
    expect(requests('unset_fullscreen')).toHaveLength(1);
    await page.toggleSheet();
  });

  it('shows a still that looks exactly like the live layers did', async () => {
    // The unlock message of the test before shows for 2 s: the live picture is taken without it.
    await until(() => session.execute<boolean>('return document.querySelector(\'[data-testid="lock-message"]\') === null'), 'the lock message gone');
    const view = await page.view();
    const live = await settled(weston, (shot) => centre(shot, view) === '#009933', 'the plate, still');
    await page.toggleSheet();
    await page.markStill();
    const still = await until(async () => hex((await weston.screenshot()).at(view.x, view.y)) === '#ff00ff', 'the still on the screen').then(() =>
      weston.screenshot(),
    );
    expect(differingPixels(live, still, view)).toBe(1);
  });

  it('comes back fullscreen with its plate after the page process is killed while locked', async () => {
    await session.pressKeys([control]);
    await until(page.fullscreen, 'fullscreen');
    await sleep(2_500); // the lock message fades
    // Weston keeps showing a dead client's last frame: a square that only the old page has
    // tells that frame from the reloaded page's.
    await session.execute(
      `const mark = document.createElement('div');
       mark.style.cssText = 'position: fixed; left: 0; top: 0; width: 50px; height: 50px; background: #ff00ff; z-index: 1000';
       document.body.append(mark);
       return null;`,
    );
    await eventually(async () => (hex((await weston.screenshot()).at(4, 4)) === '#ff00ff' ? true : undefined), 'the old page\'s square');
    const before = weston.processes('WebKitWebProcess');
    expect(before.length).toBeGreaterThan(0);
    const killed = Date.now();
    before.forEach((pid) => process.kill(pid, 'SIGKILL'));
    await waitFor(() => (weston.processes('WebKitWebProcess').some((pid) => !before.includes(pid)) ? true : undefined), 'a new web process');
    // Fullscreen: the plate covers the whole output, the shell's panel included, and the
    // square is gone. What was last seen, and when, goes into the failure.
    let seen = '';
    await eventually(async () => {
      const screen = await weston.screenshot();
      seen = `top-left ${hex(screen.at(4, 4))}, corner markers ${cornersMarked(screen, output)} ${Date.now() - killed} ms after the kill`;
      return cornersMarked(screen, output) && hex(screen.at(4, 4)) === '#009933' ? true : undefined;
    }, 'the plate, fullscreen, after the reload', 30_000).catch((error: Error) => {
      throw new Error(`${error.message}; last seen: ${seen}`);
    });
    const about = () => session.stderrLines().filter((line) => line.startsWith("The page's process"));
    await waitFor(() => (about().length > 0 ? true : undefined), 'the line about the page process');
    expect(about()).toEqual([expect.stringMatching(/; the page is reloaded as it was$/)]);
    expect(requests('unset_fullscreen')).toHaveLength(1);
  });
});

describe('the real program under Wayland: plate options, monitors and scale', () => {
  const started: Running[] = [];
  const compositors: Weston[] = [];
  const on = async (...args: Parameters<typeof startWeston>) => {
    const weston = await startWeston(...args);
    compositors.push(weston);
    return weston;
  };

  afterAll(() => {
    started.filter((run) => run.child.exitCode === null).forEach((run) => run.child.kill('SIGKILL'));
    compositors.forEach((weston) => weston.stop());
  });

  it('--background #0047bb --layout pattern3 --glyph square --fullscreen shows that plate on the whole output', async () => {
    const weston = await on();
    const program = startProgram(weston.env, ['--background', '#0047bb', '--layout', 'pattern3', '--glyph', 'square', '--fullscreen']);
    started.push(program);
    const inner = [0.3, 0.7].flatMap((fx) => [0.2, 0.8].map((fy) => [fx, fy] as const));
    const screen = await eventually(async () => {
      const shot = await weston.screenshot();
      const marked = inner.every(([fx, fy]) => darkNear(shot, fx * 1920, fy * 1080, 20));
      return centre(shot, output) === '#0047bb' && hex(shot.at(4, 4)) === '#0047bb' && marked ? shot : undefined;
    }, 'the blue plate with its four inner markers', 40_000);
    expect(darkNear(screen, 192, 108, 20)).toBe(false);
    program.child.kill('SIGTERM');
    await exitWithin(program);
  });

  it('lists both outputs of a Weston with two and shows the plate fullscreen on the second', async () => {
    const weston = await on({ outputs: 2 });
    const list = spawnSync(programPath, ['--list-monitors'], { env: weston.env, encoding: 'utf8' });
    expect({ status: list.status, stdout: list.stdout }).toEqual({
      status: 0,
      // GTK 3 names a Wayland monitor by its wl_output model, which Weston leaves as "none";
      // Weston's nested outputs report a millimetre per pixel.
      stdout: '1: none 1920x1080+0+0 scale 1 1920x1080mm\n2: none 1920x1080+1920+0 scale 1 1920x1080mm\n',
    });
    expect(ownLines(list.stderr.split('\n').filter(Boolean))).toEqual([]);
    const program = startProgram(weston.env, ['--monitor', '2', '--fullscreen']);
    started.push(program);
    const second = { ...output, x: 1920 };
    const screen = await eventually(async () => {
      const shot = await weston.screenshot();
      return centre(shot, second) === '#009933' && cornersMarked(shot, second) ? shot : undefined;
    }, 'the plate on the second output', 40_000);
    expect(screen.width).toBe(3840);
    expect(centre(screen, output)).not.toBe('#009933');
    program.child.kill('SIGTERM');
    await exitWithin(program);
  });

  it('at scale 2 draws one pixel per device pixel, and its still matches the live screen', async () => {
    const weston = await on({ scale: 2 });
    const session = await startSession(programPath, { env: weston.env });
    try {
      const page = pageOn(session);
      await page.ready();
      await page.watchLock();
      expect(await session.execute<number>('return devicePixelRatio;')).toBe(2);
      await session.pressKeys([control]);
      await until(page.fullscreen, 'fullscreen');
      await session.pressKeys([control]);
      await page.lockAnnounced('Screen Unlocked');
      // The unlock message shows for 2 s: the live picture is taken without it.
      await until(() => session.execute<boolean>('return document.querySelector(\'[data-testid="lock-message"]\') === null'), 'the lock message gone');
      const live = await settled(weston, (shot) => cornersMarked(shot, output) && centre(shot, output) === '#009933', 'the plate on the whole output');
      await page.toggleSheet();
      await page.markStill();
      await until(async () => hex((await weston.screenshot()).at(0, 0)) === '#ff00ff', 'the still on the screen');
      const still = await weston.screenshot();
      expect(differingPixels(live, still)).toBe(1);
    } finally {
      await session.close();
    }
  }, 90_000);
});
