import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { differingPixels } from '../harness/browser';
import { programPath } from '../program/harness/program';
import { nextScrollLine, scrollLines, untilSheet, until, untilTakesKeys } from '../program/harness/screen';
import { startSession, type DriverSession } from '../program/harness/webdriver';
import { settled, startWeston, type Weston } from '../program/harness/weston';

/**
 * The native scroll under Wayland: Weston on an X server of its own, whose pointer
 * is the compositor's seat, so the wheel reaches the window as it does on a desktop (WebDriver's
 * wheel goes to the page directly and never passes the window). The screen must show the same
 * picture on either side of each hand-over.
 */
describe('the native scroll under Wayland (Weston)', () => {
  let weston: Weston;
  let session: DriverSession;

  beforeAll(async () => {
    weston = await startWeston({ seat: true });
    // The native scroll stays until input takes it back, so the test can take its picture at rest.
    session = await startSession(programPath, { env: { ...weston.env, QUILLORA_SCROLL_REST_MS: '600000' } });
  });

  afterAll(async () => {
    await session?.close();
    weston?.stop();
  });

  const offset = () =>
    session.execute<number | null>('const s = document.querySelector(\'[data-testid="scroll-surface"]\'); return s ? s.scrollTop : null;');
  const nextLine = (what: string, seen: number) => nextScrollLine(session, what, seen);
  const still = () => settled(weston, () => true, 'the screen at rest');

  it('moves with the wheel while locked and shows the view\'s picture at both hand-overs', async () => {
    await untilTakesKeys(session);
    // Clear of the lock message in the middle and the hint below it.
    weston.input(['mousemove', 960, 360]);
    // Vertical scrolling, chosen in the sheet.
    weston.input(['key', 'space']);
    // At rest: a Space during the opening move is not a second toggle, and a fast machine
    // would send it then.
    await untilSheet(session, true);
    await session.execute('document.querySelector(\'[data-testid="switch-vertical"]\').click(); return null;');
    weston.input(['key', 'space']);
    await untilSheet(session, false);
    const height = await session.execute<number>('return innerHeight');
    await until(async () => (await offset()) === 4 * height, 'the jump to the middle copy');

    // Locked (and fullscreen) with the lock message gone: nothing floats over the field.
    let seen = scrollLines(session).length;
    weston.input(['key', 'Control_L']);
    const ready = await nextLine('ready', seen);
    const view = await still();

    // In: a notch down and one back up leave the native scroll where the view was.
    seen = scrollLines(session).length;
    weston.input(['click', 5, 'click', 4]);
    expect(await nextLine('shown', seen)).toBe(ready);
    expect(differingPixels(view, await still())).toBe(0);

    // Out: three notches on (WebKitGTK's step: the view's height to the power 2/3), then a
    // click gives the picture back.
    const step = Math.floor(Math.pow(await session.execute<number>('return innerHeight'), 2 / 3));
    weston.input(['click', '--repeat', 3, '--delay', 30, 5]);
    await until(async () => differingPixels(await still(), view) > 0, 'the native scroll to move');
    const scrollOut = await still();
    expect(await offset()).toBe(ready);
    seen = scrollLines(session).length;
    weston.input(['click', 1]);
    const returned = await nextLine('handed back', seen);
    expect(returned).toBe(ready + 3 * step);
    expect(await offset()).toBe(returned);
    expect(differingPixels(scrollOut, await still())).toBe(0);
  }, 90_000);
});
