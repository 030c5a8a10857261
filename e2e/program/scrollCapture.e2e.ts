import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { differingPixels, hex } from '../harness/browser';
import { darkNear, grabScreen, tool, type Geometry } from './harness/program';
import { openProgramScreen, untilSheet, until } from './harness/screen';
import type { DriverSession } from './harness/webdriver';
import { timedByFrames } from '../harness/timing';

describe('the screen still and endless scrolling in the real program', timedByFrames, () => {
  let session: DriverSession;
  let g: Geometry;

  const toggleSheet = async (open: boolean) => {
    tool('xdotool', ['key', 'space']);
    await untilSheet(session, open);
  };
  const click = async (testId: string) => {
    const { x, y } = await session.execute<{ x: number; y: number }>(
      `const r = document.querySelector('[data-testid="${testId}"]').getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    );
    tool('xdotool', ['mousemove', String(g.x + x), String(g.y + y), 'click', '1']);
  };
  const offset = () =>
    session.execute<number | null>(
      'const s = document.querySelector(\'[data-testid="scroll-surface"]\'); return s ? s.scrollTop : null;',
    );

  beforeAll(async () => {
    ({ session, geometry: g } = await openProgramScreen());
  });

  afterAll(async () => {
    await session?.close();
  });

  it('replaces the live layers by a still that looks the same once the sheet has closed', async () => {
    const marker = { x: g.x + Math.round(g.width * 0.1), y: g.y + Math.round(g.height * 0.1) };
    const live = grabScreen();
    expect(darkNear(live, marker.x, marker.y, 2)).toBe(true);
    await toggleSheet(true);
    await toggleSheet(false);
    await until(
      () => session.execute<boolean>('return document.querySelector(\'[data-testid="still"]\')?.tagName === \'CANVAS\''),
      'the still',
    );
    const [width, expected] = await session.execute<[number, number]>(
      `const still = document.querySelector('[data-testid="still"]');
       window.firstStill = still;
       return [still.width, Math.round(innerWidth * devicePixelRatio)];`,
    );
    expect(width).toBe(expected);
    // A dot painted into the still's top-left pixel shows when the screen shows the still;
    // everything else must be exactly what the live layers showed.
    await session.execute(
      `const context = window.firstStill.getContext('2d');
       context.setTransform(1, 0, 0, 1, 0, 0);
       context.fillStyle = '#ff00ff';
       context.fillRect(0, 0, 1, 1);
       return null;`,
    );
    let still = grabScreen();
    await until(async () => {
      still = grabScreen();
      return hex(still.at(g.x, g.y)) === '#ff00ff';
    }, 'the still on the screen');
    expect(differingPixels(live, still, g)).toBe(1);
    expect(darkNear(still, marker.x, marker.y, 2)).toBe(true);

    // Fullscreen changes the view's size: a new still of that size replaces the first and
    // covers the screen.
    const cover = `const still = document.querySelector('[data-testid="still"]');
      if (still === null || still.tagName !== 'CANVAS' || still === window.firstStill) return null;
      const r = still.getBoundingClientRect();
      return [still.width, r.left, r.top, r.width, r.height, Math.round(innerWidth * devicePixelRatio), innerWidth, innerHeight];`;
    await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__QUILLORA_HOST__.invoke('main', 'setFullscreen', { fullscreen: true }).then(done, done);`,
    );
    await until(async () => (await session.execute<number>('return innerHeight')) > g.height, 'the fullscreen window');
    const covered: number[][] = [];
    await until(async () => {
      const seen = await session.execute<number[] | null>(cover);
      if (seen !== null) covered.push(seen);
      return seen !== null;
    }, 'a new still of the fullscreen size');
    const [newWidth, left, top, coverWidth, coverHeight, screenWidth, innerWidth, innerHeight] = covered[0];
    expect([newWidth, left, top, coverWidth, coverHeight]).toEqual([screenWidth, 0, 0, innerWidth, innerHeight]);
    await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__QUILLORA_HOST__.invoke('main', 'setFullscreen', { fullscreen: false }).then(done, done);`,
    );
    await until(async () => (await session.execute<number>('return innerHeight')) === g.height, 'the window back');
  });

  it('scrolls the markers one notch per wheel click, two copies back at each band edge', async () => {
    await toggleSheet(true);
    await click('switch-vertical');
    await toggleSheet(false);
    const H = g.height;
    await until(async () => (await offset()) === 4 * H, 'the jump to the middle copy');
    tool('xdotool', ['mousemove', String(g.x + Math.round(g.width / 2)), String(g.y + Math.round(g.height / 3))]);
    /** The offset once the view has glided to rest and any recentering jump has landed. */
    const resting = async () => {
      let last = await offset();
      for (let still = 0; still < 3; ) {
        await new Promise((done) => setTimeout(done, 150));
        const now = await offset();
        still = now === last ? still + 1 : 0;
        last = now;
      }
      return last!;
    };
    /** One wheel click, sent once; the offset it rests at. */
    const notch = async (button: '4' | '5') => {
      const before = await offset();
      tool('xdotool', ['click', button]);
      await until(async () => (await offset()) !== before, 'the view to move');
      return resting();
    };
    const place = async (to: number) => {
      await session.execute(`document.querySelector('[data-testid="scroll-surface"]').scrollTop = ${to}`);
      expect(await resting()).toBe(to);
    };

    // Inside the band a click moves the view by one wheel step, down and back up.
    const step = (await notch('5')) - 4 * H;
    expect(step).toBeGreaterThan(0);
    expect(await notch('4')).toBe(4 * H);
    // A click whose glide ends just past a band edge (every frame before it inside the band)
    // lands one step on and two copies back: exactly one jump, and the picture moves on.
    const top = Math.floor(6.2 * H);
    await place(top - step + 1);
    expect(await notch('5')).toBe(top + 1 - 2 * H);
    expect(await notch('5')).toBe(top + 1 - 2 * H + step);
    const bottom = Math.ceil(1.8 * H);
    await place(bottom + step - 1);
    expect(await notch('4')).toBe(bottom - 1 + 2 * H);
    expect(await notch('4')).toBe(bottom - 1 + 2 * H - step);
  });
});
