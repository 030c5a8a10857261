import { describe, expect, it } from 'vitest';
import { exitWithin, findWindow, privateEnv, startProgram, tool, waitFor } from './harness/program';
import { freePort, startSession } from './harness/webdriver';

/**
 * A driver attaching to a running program through the web engine's inspector server: only a
 * start with --automation lets it take the view.
 */
describe('WebDriver automation of the real program', () => {
  async function attach(args: string[]): Promise<string> {
    const target = `127.0.0.1:${await freePort()}`;
    const program = startProgram({ ...privateEnv(), WEBKIT_INSPECTOR_SERVER: target }, args);
    try {
      await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
      const session = await startSession('', { target, timeoutMs: 8_000 });
      const address = await session.execute<string>('return location.href');
      await session.close();
      return address;
    } finally {
      tool('wmctrl', ['-c', 'Quillora']);
      await exitWithin(program).catch(() => program.child.kill('SIGKILL'));
    }
  }

  it('lets a driver take the view only when started with --automation', async () => {
    await expect(attach([])).rejects.toThrow(/timeout|session not created/i);
    expect(await attach(['--automation'])).toBe('quillora://quillora.localhost/index.html');
  });
});
