import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { decodePng, differingPixels } from '../harness/browser';
import { grabScreen, privateEnv, tool, waitFor } from './harness/program';
import { openProgramScreen, until, untilSheet } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

describe("the sheet's Save PNG in the real program", () => {
  const home = mkdtempSync(join(tmpdir(), 'quillora-pictures-'));
  const pictures = join(home, 'pictures');
  let session: DriverSession | undefined;

  beforeAll(async () => {
    // The user's pictures folder, as the desktop names it.
    mkdirSync(join(home, 'config'));
    writeFileSync(join(home, 'config', 'user-dirs.dirs'), `XDG_PICTURES_DIR="${pictures}"\n`);
    ({ session } = await openProgramScreen({ env: { ...privateEnv(), XDG_CONFIG_HOME: join(home, 'config') }, args: ['--fullscreen'] }));
  });
  afterAll(async () => {
    await session?.close();
    rmSync(home, { recursive: true, force: true });
  });

  it('writes the plate into Pictures/Quillora, named by its digest, equal to the window', async () => {
    tool('xdotool', ['key', 'space']);
    // A Space during the opening move would open the sheet again, not close it.
    await untilSheet(session!, true);
    await until(
      () => session!.execute<boolean>(`const b = document.querySelector('[data-testid="save-png"]'); if (!b) return false; b.scrollIntoView({ block: 'nearest' }); return true;`),
      'the Save PNG button',
    );
    await session!.execute('document.querySelector(\'[data-testid="save-png"]\').click()');
    const folder = join(pictures, 'Quillora');
    const name = await waitFor(() => (existsSync(folder) ? readdirSync(folder).find((n) => n.endsWith('.png')) : undefined), 'the saved picture');
    const bytes = readFileSync(join(folder, name));
    expect(name).toBe(`pattern1-add-on-009933-${createHash('sha256').update(bytes).digest('hex')}.png`);
    await until(
      async () => (await session!.execute<string | null>('return document.querySelector(\'[data-testid="save-png-outcome"]\')?.textContent ?? null')) === `Saved ${join(folder, name)}`,
      'the sheet to say where the picture went',
    );

    // The plate on the screen: the sheet closed, its still up, and the hint that floats over
    // the plate (no part of it) hidden; two equal grabs in a row are the screen at rest.
    tool('xdotool', ['key', 'space']);
    await until(() => session!.execute<boolean>('return document.querySelector(\'[data-testid="sheet"]\') === null && document.querySelector(\'[data-testid="still"]\') !== null'), 'the still');
    await session!.execute(`document.body.style.visibility = 'hidden'; document.querySelector('[data-testid="still"]').style.visibility = 'visible';`);
    const saved = decodePng(bytes);
    let screen = grabScreen();
    await until(async () => {
      const before = screen;
      screen = grabScreen();
      return differingPixels(before, screen) === 0;
    }, 'the screen at rest');
    expect([saved.width, saved.height]).toEqual([screen.width, screen.height]);
    expect(differingPixels(saved, screen)).toBe(0);
  });
});
