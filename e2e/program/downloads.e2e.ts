import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { privateEnv, programPath, waitFor } from './harness/program';
import { startSession, type DriverSession } from './harness/webdriver';

describe('downloads in the real program', () => {
  const home = mkdtempSync(join(tmpdir(), 'quillora-home-'));
  let session: DriverSession;

  beforeAll(async () => {
    session = await startSession(programPath, { env: privateEnv({ ...process.env, HOME: home, XDG_DOWNLOAD_DIR: home }) });
  });

  afterAll(async () => {
    await session?.close();
    rmSync(home, { recursive: true, force: true });
  });

  it('cancels a download the page starts, with one stderr line, and writes nothing', async () => {
    const before = session.stderrLines().length;
    await session.execute(
      `const link = document.createElement('a');
       link.href = '/index.html';
       link.download = 'plate.html';
       document.body.append(link);
       link.click();
       link.remove();`,
    );
    const added = await waitFor(() => {
      const lines = session.stderrLines().slice(before);
      return lines.length > 0 ? lines : undefined;
    }, 'the stderr line');
    await new Promise((done) => setTimeout(done, 500));
    expect(session.stderrLines().slice(before)).toEqual([
      expect.stringMatching(/^Download cancelled \(the program saves no files\): quillora:\/\/.*\/index\.html$/),
    ]);
    expect(added).toHaveLength(1);
    // GLib's settings cache may appear; nothing else does.
    const written = readdirSync(home, { recursive: true, encoding: 'utf8' }).filter((path) => !path.startsWith('.cache'));
    expect(written).toEqual([]);
  });
});
