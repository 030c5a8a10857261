import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { differingPixels, type Picture } from '../harness/browser';
import { grabScreen, privateEnv, tool, type Geometry } from './harness/program';
import { nextScrollLine, openProgramScreen, scrollLines, untilSheet, until } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

/** The screen once two grabs in a row agree: nothing is moving on it. */
async function stillScreen(): Promise<Picture> {
  let last = grabScreen();
  for (;;) {
    await new Promise((done) => setTimeout(done, 100));
    const next = grabScreen();
    if (differingPixels(last, next) === 0) return next;
    last = next;
  }
}

const xdotool = (...args: (string | number)[]) => tool('xdotool', args.map(String));

/** Drives the program's page through X input and reads the native scroll's lines on stderr. */
function scrollDriver(session: DriverSession, g: Geometry) {
  return {
    toggleSheet: async (open: boolean) => {
      xdotool('key', 'space');
      await untilSheet(session, open);
    },
    click: async (testId: string) => {
      const { x, y } = await session.execute<{ x: number; y: number }>(
        `const e = document.querySelector('[data-testid="${testId}"]');
         e.scrollIntoView({ block: 'nearest' });
         const r = e.getBoundingClientRect();
         return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
      );
      xdotool('mousemove', g.x + x, g.y + y, 'click', 1);
    },
    /** The field's scroll offset along `axis`, or null without a field. */
    offset: (axis: 'Top' | 'Left' = 'Top') =>
      session.execute<number | null>(`const s = document.querySelector('[data-testid="scroll-surface"]'); return s ? s.scroll${axis} : null;`),
    scrollLines: () => scrollLines(session),
    nextLine: (what: string, seen: number) => nextScrollLine(session, what, seen),
  };
}

describe('the native scroll in the real program', () => {
  let session: DriverSession;
  let g: Geometry;
  let scroll: ReturnType<typeof scrollDriver>;

  beforeAll(async () => {
    // The native scroll stays until input takes it back, so the test can grab it at rest.
    ({ session, geometry: g } = await openProgramScreen({ env: { ...privateEnv(), QUILLORA_SCROLL_REST_MS: '600000' } }));
    scroll = scrollDriver(session, g);
  });

  afterAll(async () => {
    await session?.close();
  });

  it('moves with the wheel while locked, shows the view\'s picture at both hand-overs, and keys reach the page', async () => {
    const { toggleSheet, click, offset, scrollLines, nextLine } = scroll;
    await toggleSheet(true);
    await click('switch-vertical');
    await toggleSheet(false);
    await until(async () => (await offset()) === 4 * g.height, 'the jump to the middle copy');
    // Clear of the lock message in the middle and the hint below it.
    xdotool('mousemove', g.x + Math.round(g.width / 2), g.y + Math.round(g.height / 3));
    // Locked (and fullscreen) with the lock message gone: nothing floats over the field.
    let seen = scrollLines().length;
    xdotool('key', 'Control_L');
    const ready = await nextLine('ready', seen);
    expect(ready).toBe(4 * g.height);
    const view = await stillScreen();

    // In: a notch down and one back up leave the native scroll where the view was.
    seen = scrollLines().length;
    xdotool('click', 5, 'click', 4);
    expect(await nextLine('shown', seen)).toBe(ready);
    const scrollIn = await stillScreen();
    expect(differingPixels(view, scrollIn)).toBe(0);

    // Out: three notches on (WebKitGTK's step: the view's height to the power 2/3); Shift and a
    // letter change nothing in a locked plate, so the native scroll keeps the next notch too; then a
    // click gives the picture back.
    const step = Math.floor(Math.pow(await session.execute<number>('return innerHeight'), 2 / 3));
    xdotool('click', '--repeat', 3, '--delay', 30, 5);
    await until(async () => differingPixels(await stillScreen(), view) > 0, 'the native scroll to move');
    const beforeKeys = scrollLines().length;
    xdotool('key', 'Shift_L', 'key', 'a', 'click', 5);
    await until(async () => differingPixels(await stillScreen(), view) > 0, 'the native scroll to move');
    const scrollOut = await stillScreen();
    expect(await offset()).toBe(ready);
    xdotool('click', 1);
    const returned = await nextLine('handed back', beforeKeys);
    expect(returned).toBe(ready + 4 * step);
    expect(await offset()).toBe(returned);
    expect(differingPixels(scrollOut, await stillScreen())).toBe(0);

    // Control while the native scroll shows: back to the view first, and the page unlocks.
    await nextLine('ready', beforeKeys);
    seen = scrollLines().length;
    xdotool('click', 4);
    await nextLine('shown', seen);
    xdotool('key', 'Control_L');
    await nextLine('handed back', seen);
    await until(
      () => session.execute<boolean>('return document.querySelector(\'[data-testid="lock-announcement"]\').textContent === "Screen Unlocked"'),
      'the screen to unlock',
    );
    // Unlocked, the hint and the buttons float over the field: the view keeps the wheel.
    await toggleSheet(true);
    await toggleSheet(false);
    const before = await offset();
    seen = scrollLines().length;
    xdotool('click', 5);
    await until(async () => (await offset()) !== before, 'the view to scroll itself');
    await until(async () => (await offset()) === before! + step, `the view to rest one step on from ${before} (at ${await offset()})`);
    expect(scrollLines().slice(seen)).toEqual([]);
    // Many grabs of the whole screen, each slow on a machine busy elsewhere.
  }, 180_000);
});

describe('the native scroll on a horizontal field, as the program starts by default', () => {
  let session: DriverSession;
  let g: Geometry;
  let scroll: ReturnType<typeof scrollDriver>;

  beforeAll(async () => {
    ({ session, geometry: g } = await openProgramScreen());
    scroll = scrollDriver(session, g);
  });

  afterAll(async () => {
    await session?.close();
  });

  it('starts from rest on Shift and the wheel, and hands back at rest by itself, picture for picture', async () => {
    const { toggleSheet, click, offset, scrollLines, nextLine } = scroll;
    await toggleSheet(true);
    await click('switch-horizontal');
    await toggleSheet(false);
    await until(async () => (await offset('Left')) === 4 * g.width, 'the jump to the middle copy');
    xdotool('mousemove', g.x + Math.round(g.width / 2), g.y + Math.round(g.height / 3));
    let seen = scrollLines().length;
    xdotool('key', 'Control_L');
    const ready = await nextLine('ready', seen);
    const view = await stillScreen();
    expect(view.width).toBe(g.width);

    // Shift alone leaves the native scroll ready; Shift and a notch down then move it, from rest, by
    // one vertical step (WebKitGTK's rule for a turned wheel: the height to the power 2/3).
    seen = scrollLines().length;
    xdotool('key', 'Shift_L');
    xdotool('keydown', 'Shift_L', 'click', 5, 'keyup', 'Shift_L');
    expect(await nextLine('shown', seen)).toBe(ready);
    const step = Math.floor(Math.pow(await session.execute<number>('return innerHeight'), 2 / 3));

    // Nothing more: once still for the default delay, the view takes the picture back at the
    // native scroll's offset and shows exactly the field moved by the step (one period is the width).
    const returned = await nextLine('handed back', seen);
    // Up to the hand-back (the native scroll may get ready again after it): no other hand-over.
    const steps = scrollLines().slice(seen).map((line) => line.split(' at ')[0]);
    expect(steps.slice(0, steps.indexOf('scroll: handed back') + 1)).toEqual(['scroll: shown', 'scroll: resting', 'scroll: handed back']);
    expect(returned).toBe(ready + step);
    expect(await offset('Left')).toBe(returned);
    const moved: Picture = { width: view.width, height: view.height, at: (x, y) => view.at((x + step) % view.width, y) };
    expect(differingPixels(moved, await stillScreen())).toBe(0);
  });
});
