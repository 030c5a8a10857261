import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { detectTags, type TagDetection } from '../harness/detectors';
import { grabScreen, tool, type Geometry } from './harness/program';
import { openProgramScreen, untilSheet, until } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

describe('AprilTag markers in the real program', () => {
  let session: DriverSession;
  let g: Geometry;

  /** Clicks an element of the sheet at its middle, or 2 px inside its right end. */
  const click = async (testId: string, at: 'middle' | 'right end' = 'middle') => {
    const { x, y } = await session.execute<{ x: number; y: number }>(
      `const e = document.querySelector('[data-testid="${testId}"]');
       e.scrollIntoView({ block: 'nearest' });
       const r = e.getBoundingClientRect();
       return { x: Math.round(${at === 'middle' ? 'r.left + r.width / 2' : 'r.right - 2'}), y: Math.round(r.top + r.height / 2) };`,
    );
    tool('xdotool', ['mousemove', String(g.x + x), String(g.y + y), 'click', '1']);
  };

  beforeAll(async () => {
    ({ session, geometry: g } = await openProgramScreen());
  });
  afterAll(async () => {
    await session?.close();
  });

  it('the default layout with "tag" at size 80: ids 0 to 3 at the four corners of the window', async () => {
    tool('xdotool', ['key', 'space']);
    await untilSheet(session, true);
    await click('type-tag');
    // The size slider: a press at its far end gives 100, then 22 steps of 0.9 back 80.2.
    await click('marker-size', 'right end');
    tool('xdotool', ['key', '--repeat', '22', '--delay', '20', 'Left']);
    await until(
      async () =>
        (await session.execute<string | null>('return document.querySelector(\'[data-testid="tag-cell-note"] > div\')?.textContent ?? null')) ===
        'Tag cells: 8 px',
      'tag cells of 8 px',
    );
    tool('xdotool', ['key', 'space']);
    await until(
      () => session.execute<boolean>('return document.querySelector(\'[data-testid="still"]\')?.tagName === \'CANVAS\''),
      'the still',
    );

    // The still reaches the screen a frame or two after it has loaded.
    let found: TagDetection[] = [];
    await until(async () => {
      found = detectTags(grabScreen()).sort((a, b) => a.id - b.id);
      return found.length >= 4;
    }, 'four tags on the screen').catch(() => undefined);
    expect(found.map((tag) => tag.id)).toEqual([0, 1, 2, 3]);
    const corners = [[0.1, 0.1], [0.9, 0.1], [0.1, 0.9], [0.9, 0.9]].map(([x, y]) => [g.x + x * g.width, g.y + y * g.height]);
    found.forEach((tag, id) => {
      expect(Math.abs(tag.center[0] - corners[id][0])).toBeLessThanOrEqual(1);
      expect(Math.abs(tag.center[1] - corners[id][1])).toBeLessThanOrEqual(1);
    });
  });
});
