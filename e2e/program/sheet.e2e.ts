import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { hex } from '../harness/browser';
import { colourDistance, dimmed } from '../settingsPage';
import { grabScreen, tool, type Geometry } from './harness/program';
import { openProgramScreen, untilSheet, until } from './harness/screen';
import type { DriverSession } from './harness/webdriver';
import { timedByFrames } from '../harness/timing';

describe('the settings sheet in the real program, driven by X input', timedByFrames, () => {
  let session: DriverSession;
  let g: Geometry;

  const sheetTop = () =>
    session.execute<number | null>(
      'const s = document.querySelector(\'[data-testid="sheet"]\'); return s ? s.getBoundingClientRect().top : null;',
    );
  const restsOpen = () =>
    session.execute<boolean>(
      `const s = document.querySelector('[data-testid="sheet"]');
       return s !== null && Math.abs(s.getBoundingClientRect().top - innerHeight / 2) < 0.5;`,
    );
  const rests = async (open: boolean) => {
    await untilSheet(session, open);
    await new Promise((done) => setTimeout(done, 100));
  };
  const screenPixel = (x: number, y: number) => hex(grabScreen().at(g.x + x, g.y + y));
  const centre = async (testId: string) =>
    session.execute<{ x: number; y: number }>(
      `const r = document.querySelector('[data-testid="${testId}"]').getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    );

  beforeAll(async () => {
    ({ session, geometry: g } = await openProgramScreen());
  });

  afterAll(async () => {
    await session?.close();
  });

  it('opens by Space to half the window and closes by Space', async () => {
    tool('xdotool', ['key', 'space']);
    await rests(true);
    // The sheet surface just inside its left edge, and the screen above it behind the backdrop.
    expect(screenPixel(Math.round(g.width / 4) + 4, Math.round(g.height * 0.95))).toBe('#20232a');
    expect(colourDistance(screenPixel(100, 100), dimmed('#009933'))).toBeLessThanOrEqual(2);
    tool('xdotool', ['key', 'space']);
    await rests(false);
  });

  it('applies a swatch clicked with the mouse at once', async () => {
    tool('xdotool', ['key', 'space']);
    await rests(true);
    const swatch = await centre('background-#0047bb');
    tool('xdotool', ['mousemove', String(g.x + swatch.x), String(g.y + swatch.y), 'click', '1']);
    await until(async () => colourDistance(screenPixel(100, 100), dimmed('#0047bb')) <= 2, 'the blue background');
    tool('xdotool', ['key', 'space']);
    await rests(false);
  });

  it('presses nothing under a drag of the sheet that starts on a swatch, back again or down to close', async () => {
    tool('xdotool', ['key', 'space']);
    await rests(true);
    // The white swatch: the screen in this suite is never white, so a press would show.
    const swatch = await centre('background-#ffffff');
    const drag = (offsets: number[]) => {
      const [x, y] = [g.x + swatch.x, g.y + swatch.y];
      const steps = ['mousemove', String(x), String(y), 'mousedown', '1'];
      for (const dy of offsets) steps.push('sleep', '0.03', 'mousemove', String(x), String(y + dy));
      tool('xdotool', [...steps, 'mouseup', '1']);
    };
    drag([10, 30, 60, 30, 0]);
    await new Promise((done) => setTimeout(done, 500));
    expect(await restsOpen()).toBe(true);
    expect(colourDistance(screenPixel(100, 100), dimmed('#ffffff'))).toBeGreaterThan(40);
    drag([10, 100, 200, 300, Math.round(g.height * 0.45)]);
    await rests(false);
    await new Promise((done) => setTimeout(done, 300));
    expect(colourDistance(screenPixel(100, 100), '#ffffff')).toBeGreaterThan(40);
  });

  it('opens on a fast upward drag with the left mouse button, not on a slow one', async () => {
    const x = String(g.x + Math.round(g.width / 2));
    const path = (from: number, to: number, pause: string) => {
      const steps: string[] = ['mousemove', x, String(g.y + from), 'mousedown', '1'];
      for (let i = 1; i <= 10; i++) steps.push('sleep', pause, 'mousemove', x, String(g.y + from + ((to - from) * i) / 10));
      return [...steps, 'mouseup', '1'];
    };
    tool('xdotool', path(Math.round(g.height * 0.8), Math.round(g.height * 0.75), '0.03'));
    await new Promise((done) => setTimeout(done, 500));
    expect(await sheetTop()).toBeNull();
    // The earlier closings left the screen frozen into a still image: a drag over it must not
    // turn into the engine's own drag of the image.
    await until(() => session.execute<boolean>('return document.querySelector(\'[data-testid="still"]\') !== null'), 'the still');
    tool('xdotool', path(Math.round(g.height * 0.8), Math.round(g.height * 0.4), '0.016'));
    await rests(true);
  });
});
