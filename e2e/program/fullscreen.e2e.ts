import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { findWindow, programPath, tool, waitFor, windowState } from './harness/program';
import { untilTakesKeys } from './harness/screen';
import { startSession, type DriverSession } from './harness/webdriver';

/**
 * Escape and Control pressed back to back, faster than the window manager applies a change:
 * the window must end in the state the last key asked for, every time.
 */
describe('fullscreen keys pressed back to back in the real program', () => {
  const tries = 20;
  let session: DriverSession;
  let id: string;

  const fullscreen = () => windowState(id).includes('_NET_WM_STATE_FULLSCREEN');
  const lockText = () => session.execute<string>(`return document.body.innerText;`);
  /** The lock message shows for 2 s after each toggle. */
  const locked = async () => {
    const deadline = Date.now() + 1_500;
    while (!(await lockText()).includes('Screen Locked') && Date.now() < deadline) await sleep(50);
    return (await lockText()).includes('Screen Locked');
  };
  const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

  /**
   * The state once it has held for 600 ms: the window starts in one of the two states, and a
   * late change would undo the right one.
   */
  async function settlesIn(wanted: boolean, what: string) {
    const deadline = Date.now() + 5_000;
    let state = fullscreen();
    let since = Date.now();
    while (Date.now() - since < 600 && Date.now() < deadline) {
      await sleep(100);
      const now = fullscreen();
      if (now !== state) [state, since] = [now, Date.now()];
    }
    expect(state, what).toBe(wanted);
  }

  // A start of its own for each direction: a failed try leaves the lock in an unknown state.
  beforeEach(async () => {
    session = await startSession(programPath);
    id = await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
    await untilTakesKeys(session);
  });

  afterEach(async () => {
    await session?.close();
  });

  it('Escape then Control ends fullscreen and locked', async () => {
    tool('xdotool', ['key', 'ctrl']);
    await settlesIn(true, 'fullscreen after the first lock');
    tool('xdotool', ['key', 'ctrl']);
    await waitFor(async () => ((await lockText()).includes('Screen Unlocked') ? true : undefined), 'unlocked');
    for (let attempt = 1; attempt <= tries; attempt += 1) {
      tool('xdotool', ['key', '--delay', '0', 'Escape', 'ctrl']);
      expect(await locked()).toBe(true);
      await settlesIn(true, `fullscreen after Escape, Control (try ${attempt})`);
      tool('xdotool', ['key', 'ctrl']);
      await sleep(150);
      expect(fullscreen(), 'unlocking leaves fullscreen alone').toBe(true);
    }
  }, 180_000);

  it('Control then Escape ends windowed and locked', async () => {
    for (let attempt = 1; attempt <= tries; attempt += 1) {
      tool('xdotool', ['key', '--delay', '0', 'ctrl', 'Escape']);
      expect(await locked()).toBe(true);
      await settlesIn(false, `windowed after Control, Escape (try ${attempt})`);
      tool('xdotool', ['key', 'ctrl']);
      await sleep(150);
      expect(fullscreen(), 'unlocking leaves the window as it is').toBe(false);
    }
  }, 180_000);
});
