import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { privateEnv } from './harness/program';
import { openProgramScreen, until } from './harness/screen';
import { freePort } from './harness/webdriver';

// The sheet's set-control switch in the real program: what it starts, checked with curl.

/** The HTTP status of GET /state with the station's key, or 0 when nothing listens. */
function stateStatus(port: number, key: string): number {
  const run = spawnSync('curl', ['--silent', '--output', '/dev/null', '--write-out', '%{http_code}', '--max-time', '5',
    '--header', `Authorization: Bearer ${key}`, `http://127.0.0.1:${port}/state`], { encoding: 'utf8' });
  return Number(run.stdout) || 0;
}

const pressSwitch = `document.querySelector('[data-testid="switch-control"]').click(); return null;`;
const switchOn = `return document.querySelector('[data-testid="switch-control"]')?.getAttribute('aria-checked') === 'true';`;
const openSheet = `window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' })); return null;`;
const sheetShowsControl = `return document.querySelector('[data-testid="switch-control"]') !== null;`;

describe('the set-control switch in the real program', () => {
  it('starts listening, shows the page address, and is remembered across a restart', async () => {
    const env = privateEnv();
    const [osc, http] = [await freePort(), await freePort()];
    const args = ['--osc-port', String(osc), '--http-port', String(http)];
    const keyFile = join(env.XDG_DATA_HOME ?? '', 'com.ostrelle.quillora', 'control-key');

    let { session } = await openProgramScreen({ env, args });
    try {
      expect(stateStatus(http, 'none')).toBe(0);
      await session.execute(openSheet);
      await until(() => session.execute<boolean>(sheetShowsControl), 'the control switch');
      await session.execute(pressSwitch);
      await until(() => session.execute<boolean>(switchOn), 'the switch on');
      const key = readFileSync(keyFile, 'utf8').trim();
      expect(stateStatus(http, key)).toBe(200);
      const address = await session.execute<string>(`return document.querySelector('[data-testid="control-address"]')?.textContent ?? '';`);
      expect(address).toMatch(new RegExp(`^http://[^/]+:${http}/$`));
      expect(await session.execute<string>('return document.body.textContent;')).not.toContain(key);
    } finally {
      await session.close();
    }

    // The next start listens again with nothing pressed; switched off, it stops.
    ({ session } = await openProgramScreen({ env, args }));
    try {
      const key = readFileSync(keyFile, 'utf8').trim();
      await until(async () => stateStatus(http, key) === 200, 'the remembered control listening');
      await session.execute(openSheet);
      await until(() => session.execute<boolean>(switchOn), 'the switch shown on');
      await session.execute(pressSwitch);
      await until(async () => stateStatus(http, key) === 0, 'control stopped');
    } finally {
      await session.close();
    }
  }, 120_000);
});
