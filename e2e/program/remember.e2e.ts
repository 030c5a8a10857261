import { describe, expect, it } from 'vitest';
import { hex } from '../harness/browser';
import { grabScreen, privateEnv } from './harness/program';
import { openProgramScreen, until } from './harness/screen';

/** One action in the page: a script, and an expression that is true once it took effect. */
interface Step {
  run: string;
  done: string;
}

/**
 * Starts the program, waits until the X screen shows `key` as the plate's colour, and
 * carries out the steps one by one, each as a task of its own so the page renders in
 * between. The program is closed only once `storedWhen` holds in the page.
 */
async function startExpecting(env: NodeJS.ProcessEnv, key: string, steps: Step[] = [], storedWhen = 'true', args: string[] = []): Promise<void> {
  const { session, geometry } = await openProgramScreen({ env, args });
  try {
    let shown = '';
    await until(async () => {
      shown = hex(grabScreen().at(geometry.x + 100, geometry.y + 300));
      return shown === key;
    }, `the key ${key} on the screen`).catch(() => {
      throw new Error(`the screen shows ${shown}, not ${key}`);
    });
    for (const step of steps) {
      await session.execute(`${step.run}; return null;`);
      await until(() => session.execute<boolean>(`return Boolean(${step.done});`), step.done);
    }
    await until(() => session.execute<boolean>(`return Boolean(${storedWhen});`), 'the stored plate');
  } finally {
    await session.close();
  }
}

const slider = `document.querySelector('[data-testid="key-brightness"]')`;
const stopsShown = (stops: number) => `Math.abs(Number(${slider}?.getAttribute('aria-valuenow')) - (${stops})) < 1e-9`;
const arrowLeft = `${slider}.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }))`;

const chooseBlueDimmed: Step[] = [
  { run: `window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' }))`, done: `document.querySelector('[data-testid="background-#0047bb"]')` },
  { run: `document.querySelector('[data-testid="background-#0047bb"]').click()`, done: stopsShown(0) },
  { run: arrowLeft, done: stopsShown(-1 / 3) },
  { run: arrowLeft, done: stopsShown(-2 / 3) },
  { run: arrowLeft, done: stopsShown(-1) },
];
const blueDimmedStored = `(() => {
  const plate = JSON.parse(localStorage.getItem('quillora.plate') ?? 'null')?.plate;
  return plate?.backgroundColor?.toLowerCase() === '#0047bb' && plate.keyBrightness === -1;
})()`;

/** Room for `starts` starts of the program, each of which may take long on a busy machine. */
const startsTimeout = (starts: number) => starts * 60_000;

const openSheet: Step = {
  run: `window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' }))`,
  done: `document.querySelector('[data-testid="reset-defaults"]')`,
};
const press = (testId: string, done: string): Step => ({ run: `document.querySelector('[data-testid="${testId}"]').click()`, done });
const stored = (test: string) => `(() => {
  const plate = JSON.parse(localStorage.getItem('quillora.plate') ?? 'null')?.plate;
  return plate !== undefined && plate !== null && (${test});
})()`;
const background = `getComputedStyle(document.querySelector('[data-testid="background"]')).backgroundColor`;
const markerSide = `document.querySelector('[data-marker]').getBoundingClientRect().width`;

describe('settings remembered by the real program', () => {
  it('keeps command-line settings to their own start, but what the user changed during it', async () => {
    const env = privateEnv();
    await startExpecting(env, '#009933', [openSheet, press('background-#2e2e2e', `${background} === 'rgb(46, 46, 46)'`)],
      stored(`plate.backgroundColor === '#2e2e2e'`));
    // Blue and small for this start; the user makes the markers white meanwhile.
    await startExpecting(env, '#0047bb', [openSheet, press('marker-#ffffff', `${markerSide} === 30`)],
      stored(`plate.iconColor === '#ffffff'`), ['--background', '#0047bb', '--size', '30']);
    // The next plain start: the remembered grey and size, with the white markers.
    await startExpecting(env, '#2e2e2e', [], `${markerSide} === 50 && ${stored(`plate.iconColor === '#ffffff' && plate.backgroundColor === '#2e2e2e' && plate.iconSize === 50`)}`);
  }, startsTimeout(3));

  it('starts with the defaults after "Reset to defaults"', async () => {
    const env = privateEnv();
    await startExpecting(env, '#009933', [
      openSheet,
      press('background-#2e2e2e', `${background} === 'rgb(46, 46, 46)'`),
      press('reset-defaults', `${background} === 'rgb(0, 153, 51)'`),
    ], // Nothing is written when the grey never reached the record before the reset: the defaults need none.
    `localStorage.getItem('quillora.plate') === null || ${stored(`plate.backgroundColor === '#009933'`)}`);
    await startExpecting(env, '#009933');
  }, startsTimeout(2));

  it('shows the plate of the last start, and the defaults after the record is damaged', async () => {
    const env = privateEnv();
    await startExpecting(env, '#009933', chooseBlueDimmed, blueDimmedStored);
    // "#0047bb" one stop down, in linear light.
    await startExpecting(env, '#003289', [
      { run: `localStorage.setItem('quillora.plate', '{"kind":"quillora-plate","vers')`, done: `localStorage.getItem('quillora.plate').length === 30` },
    ]);
    const { session } = await openProgramScreen({ env });
    try {
      await until(async () => (await session.execute<string>(
        'return getComputedStyle(document.querySelector(\'[data-testid="background"]\')).backgroundColor',
      )) === 'rgb(0, 153, 51)', 'the default key');
      expect(await session.execute<number>('return document.querySelectorAll("[data-marker]").length')).toBe(4);
    } finally {
      await session.close();
    }
  }, startsTimeout(3));
});
