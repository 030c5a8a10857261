import { describe, expect, it } from 'vitest';
import { hex } from '../harness/browser';
import { grabScreen, privateEnv } from './harness/program';
import { openProgramScreen, until } from './harness/screen';

/** What one start shows: the key as the page paints it, read back from the X screen. */
async function startAndRead(env: NodeJS.ProcessEnv, ...act: string[]): Promise<string> {
  const { session, geometry } = await openProgramScreen({ env });
  try {
    const shown = hex(grabScreen().at(geometry.x + 100, geometry.y + 300));
    for (const step of act) {
      await session.execute(step);
      await new Promise((done) => setTimeout(done, 600));
    }
    if (act.length > 0) {
      // Writes wait for a quiet moment.
      await new Promise((done) => setTimeout(done, 800));
      expect(await session.execute<boolean>('return document.body !== null')).toBe(true);
    }
    return shown;
  } finally {
    await session.close();
  }
}

const chooseBlueDimmed = [
  `window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' })); return true;`,
  `document.querySelector('[data-testid="background-#0047BB"]').click();
   const slider = document.querySelector('[data-testid="key-brightness"]');
   for (let i = 0; i < 3; i += 1) slider.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
   return true;`,
];

describe('settings remembered by the real program', () => {
  it('shows the plate of the last start, and the defaults after the record is damaged', async () => {
    const env = privateEnv();
    expect(await startAndRead(env, ...chooseBlueDimmed)).toBe('#009933');
    expect(await startAndRead(env, `localStorage.setItem('quillora.plate', '{"kind":"quillora-plate","vers'); return true;`)).toBe('#003289');
    const { session } = await openProgramScreen({ env });
    try {
      await until(async () => (await session.execute<string>(
        'return getComputedStyle(document.querySelector(\'[data-testid="background"]\')).backgroundColor',
      )) === 'rgb(0, 153, 51)', 'the default key');
      expect(await session.execute<number>('return document.querySelectorAll("[data-marker]").length')).toBe(4);
    } finally {
      await session.close();
    }
  });
});
