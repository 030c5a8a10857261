import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { decodePng, differingPixels, hex } from '../harness/browser';
import { grabScreen, privateEnv, startDisplay, toolIn, type Geometry, type PrivateDisplay } from './harness/program';
import { openProgramScreen, untilSheet, until } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

// A 4K monitor at twice the scale, as GTK takes it from GDK_SCALE: the page is laid out in
// 1920 × 1080 logical pixels and drawn in twice as many device pixels each way.
describe('the real program at GDK_SCALE=2', () => {
  let display: PrivateDisplay;
  let env: NodeJS.ProcessEnv;
  let session: DriverSession;
  let g: Geometry;

  beforeAll(async () => {
    display = await startDisplay(3840, 2160);
    env = privateEnv({ ...display.env, GDK_SCALE: '2' });
    // Fullscreen, so the window is the whole screen with no title bar.
    ({ session, geometry: g } = await openProgramScreen({ env, args: ['--fullscreen'] }));
  }, 120_000);

  afterAll(async () => {
    await session?.close();
    display?.stop();
  });

  it('draws the key green and the default markers at their places in device pixels', async () => {
    expect(await session.execute<number[]>('return [devicePixelRatio, innerWidth, innerHeight]')).toEqual([2, 1920, 1080]);
    expect(g).toEqual({ x: 0, y: 0, width: 3840, height: 2160 });
    const screen = grabScreen(env);
    // Everywhere but over the hint, the buttons and the markers, the screen is the key green.
    const covers = await session.execute<{ left: number; top: number; right: number; bottom: number }[]>(
      `return [...document.querySelectorAll('[data-testid="info-text"], [data-testid^="control-"], [data-marker]')]
         .map((e) => e.getBoundingClientRect()).map((r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom }));`,
    );
    expect(covers).toHaveLength(1 + 3 + 4);
    const covered = (x: number, y: number) =>
      covers.some((r) => x >= 2 * r.left - 1 && x < 2 * r.right + 1 && y >= 2 * r.top - 1 && y < 2 * r.bottom + 1);
    let off = 0;
    for (let y = 0; y < 2160; y += 1) {
      for (let x = 0; x < 3840; x += 1) if (!covered(x, y) && hex(screen.at(x, y)) !== '#009933') off += 1;
    }
    expect(off).toBe(0);
    // The default plate: "add" markers centred at 10 % and 90 % of the width and height, on
    // whole device pixels. Over each marker's 100 × 100 device-pixel box the glyph covers
    // four times what it covers at scale 1 (a plus sign with bars 2.9 logical pixels thick
    // and 31 long; black over the green, a pixel's green level tells its share), its ink is
    // centred on the layout point, no dark pixel lies off its two bars, and the rest is
    // exactly the key green. The four markers are drawn alike, pixel for pixel.
    const counts: string[] = [];
    for (const [x, y] of [0.1, 0.9].flatMap((fx) => [0.1, 0.9].map((fy) => [3840 * fx, 2160 * fy] as const))) {
      const where = `marker at (${x}, ${y})`;
      let [ink, green, sumX, sumY] = [0, 0, 0, 0];
      const offBars: string[] = [];
      for (let py = y - 50; py < y + 50; py += 1) {
        for (let px = x - 50; px < x + 50; px += 1) {
          const [r, gLevel, b] = screen.at(px, py);
          if (hex([r, gLevel, b, 255]) === '#009933') green += 1;
          const share = Math.max(0, 1 - gLevel / 0x99);
          [ink, sumX, sumY] = [ink + share, sumX + share * (px + 0.5), sumY + share * (py + 0.5)];
          if (gLevel < 80 && Math.abs(px + 0.5 - x) > 6 && Math.abs(py + 0.5 - y) > 6) offBars.push(`(${px}, ${py})`);
        }
      }
      expect(offBars, where).toEqual([]);
      expect(ink, where).toBeGreaterThan(4 * 165);
      expect(ink, where).toBeLessThan(4 * 185);
      expect(Math.abs(sumX / ink - x), where).toBeLessThanOrEqual(0.25);
      expect(Math.abs(sumY / ink - y), where).toBeLessThanOrEqual(0.25);
      expect(green, where).toBeGreaterThan(100 * 100 - 4 * 260);
      counts.push(`${ink.toFixed(3)} ${green}`);
    }
    expect(new Set(counts).size).toBe(1);
  });

  it('replaces the live layers by a still of one pixel per device pixel that looks the same', async () => {
    const live = grabScreen(env);
    toolIn(env, 'xdotool', ['key', 'space']);
    await untilSheet(session, true);
    toolIn(env, 'xdotool', ['key', 'space']);
    await untilSheet(session, false);
    await until(
      () => session.execute<boolean>('return document.querySelector(\'[data-testid="still"]\')?.tagName === \'CANVAS\''),
      'the still',
    );
    expect(await session.execute<number[]>('const still = document.querySelector(\'[data-testid="still"]\'); return [still.width, still.height];')).toEqual([3840, 2160]);
    // A dot painted into the still's top-left pixel shows when the screen shows the still;
    // everything else must be exactly what the live layers showed.
    await session.execute(
      `const context = document.querySelector('[data-testid="still"]').getContext('2d');
       context.setTransform(1, 0, 0, 1, 0, 0);
       context.fillStyle = '#ff00ff';
       context.fillRect(0, 0, 1, 1);
       return null;`,
    );
    let still = grabScreen(env);
    await until(async () => {
      still = grabScreen(env);
      return hex(still.at(0, 0)) === '#ff00ff';
    }, 'the still on the screen');
    expect(differingPixels(live, still, g)).toBe(1);

    // And the still's own pixels, which the shot log and Save PNG write out, are the screen's:
    // with the hint and buttons (no part of the plate) hidden, pixel for pixel.
    const url = await session.execute<string>(
      `document.body.style.visibility = 'hidden';
       const shown = document.querySelector('[data-testid="still"]');
       shown.style.visibility = 'visible';
       return shown.toDataURL('image/png');`,
    );
    const saved = decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
    await until(async () => differingPixels(saved, grabScreen(env), g) === 0, 'the plate alone on the screen').catch(() => {});
    expect(differingPixels(saved, grabScreen(env), g)).toBe(0);
  });
});
