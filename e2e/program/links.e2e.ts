import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clientGeometry, findWindow, programPath, tool, waitFor, windowClassPattern } from './harness/program';
import { startSession, type DriverSession } from './harness/webdriver';

/**
 * Links that open a new window, clicked with the real pointer (a user gesture, as in the
 * help dialog). A stand-in browser, registered as the system's handler of http and https,
 * writes down every address it is given.
 */
describe('links to new windows in the real program', () => {
  const root = mkdtempSync(join(tmpdir(), 'quillora-links-'));
  const opened = join(root, 'opened.txt');
  let session: DriverSession;
  let id: string;

  beforeAll(async () => {
    const browser = join(root, 'browser.sh');
    writeFileSync(browser, `#!/bin/sh\necho "$1" >> '${opened}'\n`);
    chmodSync(browser, 0o755);
    mkdirSync(join(root, 'data/applications'), { recursive: true });
    mkdirSync(join(root, 'config'), { recursive: true });
    // The stand-in takes every kind of address the links below name, so anything the host
    // hands over shows up, not only web addresses.
    const kinds = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/quillora', 'x-scheme-handler/about'];
    writeFileSync(
      join(root, 'data/applications/stand-in-browser.desktop'),
      `[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=${browser} %u\nMimeType=${kinds.join(';')};\n`,
    );
    writeFileSync(
      join(root, 'config/mimeapps.list'),
      '[Default Applications]\n' + kinds.map((kind) => `${kind}=stand-in-browser.desktop\n`).join(''),
    );
    session = await startSession(programPath, {
      env: { ...process.env, XDG_DATA_HOME: join(root, 'data'), XDG_CONFIG_HOME: join(root, 'config') },
    });
    id = await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
  });

  afterAll(async () => {
    await session?.close();
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  it('hands http and https addresses to the browser and nothing else, staying on the page', async () => {
    const links = [
      'https://example.com/help',
      'http://example.com/tip',
      'quillora://quillora.localhost/index.html',
      'about:blank',
    ];
    const centres = await session.execute<{ x: number; y: number }[]>(
      `return arguments[0].map((address, i) => {
         const link = document.createElement('a');
         link.href = address;
         link.target = '_blank';
         link.textContent = address;
         link.style.cssText = 'position:fixed;left:' + (100 + i * 300) + 'px;top:300px;width:250px;height:60px;' +
           'z-index:100000;background:#fff;display:block';
         document.body.append(link);
         const r = link.getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
       });`,
      [links],
    );
    const area = clientGeometry(id);
    for (const { x, y } of centres) {
      tool('xdotool', ['mousemove', String(Math.round(area.x + x)), String(Math.round(area.y + y)), 'click', '1']);
      await new Promise((done) => setTimeout(done, 200));
    }
    await waitFor(() => (existsSync(opened) && readFileSync(opened, 'utf8').split('\n').length > 2 ? true : undefined), 'the browser');
    await new Promise((done) => setTimeout(done, 500));
    expect(readFileSync(opened, 'utf8').trim().split('\n')).toEqual(['https://example.com/help', 'http://example.com/tip']);
    expect(await session.execute<string>('return location.href')).toBe('quillora://quillora.localhost/index.html');
    // No second window of ours either.
    expect(tool('xdotool', ['search', '--onlyvisible', '--classname', windowClassPattern])?.trim().split('\n')).toEqual([id]);
  });
});
