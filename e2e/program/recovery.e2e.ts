import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { hex } from '../harness/browser';
import { colourDistance, dimmed } from '../settingsPage';
import { darkNear, findWindow, grabScreen, tool, waitFor, windowState, type Geometry } from './harness/program';
import { openProgramScreen, until } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** The program's web processes: its children named WebKitWebProcess. */
function webProcesses(program: number): number[] {
  try {
    return execFileSync('pgrep', ['-P', String(program), '-f', 'WebKitWebProcess'], { encoding: 'utf8' })
      .split('\n')
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

/**
 * The page's process killed while the screen is locked on a blue plate: the program reloads
 * the page with the same plate, lock and fullscreen, and says so once on stderr.
 */
describe('recovery when the page process dies in the real program', () => {
  let session: DriverSession;
  let g: Geometry;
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
    ({ session, geometry: g } = await openProgramScreen());
    id = (await waitFor(() => findWindow('Quillora'), 'the window "Quillora"'))!;
  });

  afterAll(async () => {
    await session?.close();
  });

  it('comes back blue, locked and fullscreen within 3 s, and Control still unlocks', async () => {
    // A blue plate from the sheet.
    tool('xdotool', ['key', 'space']);
    await until(async () => (await session.execute<boolean>('return document.querySelector(\'[data-testid="background-#0047BB"]\') !== null')), 'the sheet');
    await sleep(800);
    const swatch = await centre('background-#0047BB');
    tool('xdotool', ['mousemove', String(g.x + swatch.x), String(g.y + swatch.y), 'click', '1']);
    await until(async () => colourDistance(hex(grabScreen().at(g.x + 100, g.y + 100)), dimmed('#0047bb')) <= 2, 'the blue plate');
    tool('xdotool', ['key', 'space']);
    await until(async () => (await session.execute<boolean>('return document.querySelector(\'[data-testid="sheet"]\') === null')), 'the sheet to close');

    // Locked and fullscreen.
    tool('xdotool', ['key', 'ctrl']);
    await waitFor(() => (fullscreen() ? true : undefined), 'fullscreen', 5_000);
    await until(async () => (await text()).includes('Screen Locked'), 'locked');
    await sleep(2_500); // the lock message fades

    const program = Number(/= (\d+)/.exec(tool('xprop', ['-id', id, '_NET_WM_PID']) ?? '')?.[1]);
    const before = webProcesses(program);
    expect(before.length).toBeGreaterThan(0);
    before.forEach((pid) => process.kill(pid, 'SIGKILL'));
    const killed = Date.now();

    // A new page process, and the screen blue with its markers, full screen, within 3 s.
    await waitFor(() => (webProcesses(program).some((pid) => !before.includes(pid)) ? true : undefined), 'a new web process', 3_000);
    const area = () => ({ ...g, ...(fullscreen() ? { x: 0, y: 0 } : {}) });
    await waitFor(() => {
      const screen = grabScreen();
      const a = area();
      const middle = hex(screen.at(a.x + Math.round(a.width / 2), a.y + Math.round(a.height / 2)));
      return middle === '#0047bb' && darkNear(screen, a.x + 0.1 * a.width, a.y + 0.1 * a.height) ? true : undefined;
    }, 'the blue plate with its markers', Math.max(0, 3_000 - (Date.now() - killed)));
    expect(fullscreen()).toBe(true);
    // The line was written before the reload; this process reads the pipe only between polls.
    await waitFor(() => (aboutIt().length > 0 ? true : undefined), 'the line about the page process', 2_000);
    expect(aboutIt()).toHaveLength(1);
    expect(aboutIt()[0]).toMatch(/crashed|terminated|memory/);

    // The WebDriver session ends with the page's process, so the rest is seen on the X screen.
    // Still locked: Space opens no sheet. Control unlocks (were the lock lost, it would lock),
    // and then Space opens the sheet over the dimmed plate.
    const dim = () => {
      const a = area();
      return colourDistance(hex(grabScreen().at(a.x + 100, a.y + 100)), dimmed('#0047bb')) <= 2;
    };
    tool('xdotool', ['key', 'space']);
    await sleep(1_000);
    expect(dim()).toBe(false);
    tool('xdotool', ['key', 'ctrl']);
    await sleep(500);
    tool('xdotool', ['key', 'space']);
    await waitFor(() => (dim() ? true : undefined), 'the sheet once unlocked', 5_000);
    expect(aboutIt()).toHaveLength(1);
  }, 90_000);
});
