import { afterEach, describe, expect, it } from 'vitest';
import { hex } from '../harness/browser';
import {
  clientGeometry,
  darkNear,
  exitWithin,
  findWindow,
  grabScreen,
  privateEnv,
  startProgram,
  tool,
  waitFor,
  type Running,
} from './harness/program';

describe('the acceleration policy named by QUILLORA_ACCELERATION', () => {
  let program: Running | undefined;

  afterEach(() => {
    if (program?.child.exitCode === null) program.child.kill('SIGKILL');
  });

  // "never" is what every other program test runs with on a machine without a GPU.
  it.each([
    { value: 'always', warned: false },
    { value: 'on-demand', warned: false },
    { value: 'fast', warned: true },
  ])('$value: the plate shows; an unknown value is named in a warning', async ({ value, warned }) => {
    const running = startProgram({ ...privateEnv(), QUILLORA_ACCELERATION: value });
    program = running;
    const id = await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
    const area = clientGeometry(id);
    const marker = [area.x + 0.1 * area.width, area.y + 0.1 * area.height] as const;
    const screen = await waitFor(() => {
      const picture = grabScreen();
      return darkNear(picture, ...marker) ? picture : undefined;
    }, 'a marker on screen');
    expect(hex(screen.at(Math.round(area.x + area.width / 2), Math.round(area.y + area.height / 2)))).toBe('#009933');
    tool('wmctrl', ['-c', 'Quillora']);
    expect(await exitWithin(running), running.stderr()).toBe(0);
    const warning = running.stderr().split('\n').filter((line) => line.includes('QUILLORA_ACCELERATION'));
    expect(warning).toEqual(warned ? [`QUILLORA_ACCELERATION="${value}" is not one of never, on-demand, always; the program chooses by itself`] : []);
  }, 90_000);
});
