import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clientGeometry, findWindow, programPath, tool, waitFor } from './harness/program';
import { startSession, type DriverSession } from './harness/webdriver';

/** Files dragged from another window with the real pointer. */
describe('file drops on the real program', () => {
  const scratch = mkdtempSync(join(tmpdir(), 'quillora-drop-'));
  // A file of the test's own, with a space in its name so the address must be decoded.
  const dropped = join(scratch, 'take 1.txt');
  let session: DriverSession;
  let source: ChildProcess;
  let from: { x: number; y: number };

  /** Drags from the source window's centre along a path of points, then releases. */
  async function drag(path: { x: number; y: number }[]): Promise<unknown[]> {
    await session.execute('window.__seen.length = 0; return null;');
    tool('xdotool', ['mousemove', String(from.x), String(from.y), 'mousedown', '1']);
    for (const { x, y } of path) {
      tool('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y))]);
      await new Promise((done) => setTimeout(done, 40));
    }
    tool('xdotool', ['mouseup', '1']);
    await new Promise((done) => setTimeout(done, 700));
    return session.execute<unknown[]>('return window.__seen');
  }

  beforeAll(async () => {
    // Built beside the program by make host.
    const binary = join(dirname(programPath), 'drag-source');
    expect(existsSync(binary), `${binary} is built by make host`).toBe(true);
    writeFileSync(dropped, 'slate\n');
    session = await startSession(programPath);
    await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
    // Everything the page could hear of a drag: the host's reports and the DOM's own events.
    await session.execute(
      `window.__seen = [];
       for (const type of ['quillora:drag-over', 'quillora:drag-leave', 'quillora:drag-drop', 'dragenter', 'dragover', 'drop'])
         addEventListener(type, (event) => window.__seen.push([type, event.detail ?? null]), true);
       return null;`,
    );
    source = spawn(binary, [pathToFileURL(dropped).href], { stdio: 'ignore' });
    const area = clientGeometry(await waitFor(() => findWindow('drag-source'), 'the drag source'));
    from = { x: area.x + area.width / 2, y: area.y + area.height / 2 };
  });

  afterAll(async () => {
    source?.kill();
    await session?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  const across = (steps: number, dx: number, dy: number) =>
    Array.from({ length: steps }, (_, i) => ({ x: from.x + ((i + 1) * dx) / steps, y: from.y + ((i + 1) * dy) / steps }));

  it('reports a drop with its paths to the page, which sees no drag of its own and stays put', async () => {
    expect(await drag(across(20, 700, 400))).toEqual([
      ['quillora:drag-over', {}],
      ['quillora:drag-drop', { paths: [dropped] }],
    ]);
    expect(await session.execute<string>('return location.href')).toBe('quillora://quillora.localhost/index.html');
  });

  it('reports a drag that leaves again without dropping', async () => {
    const out = across(20, 700, 400);
    expect(await drag([...out, ...[...out].reverse(), from])).toEqual([
      ['quillora:drag-over', {}],
      ['quillora:drag-leave', {}],
    ]);
  });
});
