import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { decodePng } from '../harness/browser';
import { exitWithin, privateEnv, programPath, tool, waitFor, type Running } from './harness/program';

// The Debian package that `make package` builds, checked as a user's machine would see it:
// its files, the desktop's validators, lintian, and the program started from the unpacked tree.

const id = 'com.ostrelle.quillora';
const version = execFileSync(programPath, ['--version'], { encoding: 'utf8' }).replace(/^Quillora /, '').trim();
const deb = resolve(__dirname, `../../build/quillora_${version}_amd64.deb`);

/** The value of `key` in the desktop entry's main group. */
function desktopKey(entry: string, key: string): string | undefined {
  return new RegExp(`^${key}=(.*)$`, 'm').exec(entry)?.[1];
}

describe('the Debian package', () => {
  const root = mkdtempSync(join(tmpdir(), 'quillora-package-'));
  const unpacked = (path: string) => join(root, path);

  beforeAll(() => {
    expect(existsSync(deb), `${deb} is built by make package`).toBe(true);
    expect(statSync(deb).mtimeMs, 'the package is older than build/quillora: run make package').toBeGreaterThanOrEqual(
      statSync(programPath).mtimeMs,
    );
    execFileSync('dpkg-deb', ['-x', deb, root]);
  });

  afterAll(() => rmSync(root, { recursive: true, force: true }));

  it("installs exactly the program, its launcher, metadata, icons, manual page, copyright and the shot log's schema", () => {
    const files = execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' })
      .split('\n')
      .filter((line) => line.startsWith('-'))
      .map((line) => line.split(/\s+/).at(-1)?.replace(/^\.\//, ''))
      .sort();
    expect(files).toEqual(
      [
        'usr/bin/quillora',
        `usr/share/applications/${id}.desktop`,
        'usr/share/doc/quillora/changelog.gz',
        'usr/share/doc/quillora/copyright',
        `usr/share/icons/hicolor/128x128/apps/${id}.png`,
        `usr/share/icons/hicolor/256x256/apps/${id}.png`,
        `usr/share/icons/hicolor/32x32/apps/${id}.png`,
        'usr/share/man/man1/quillora.1.gz',
        `usr/share/metainfo/${id}.metainfo.xml`,
        'usr/share/quillora/shot-line.schema.json',
      ].sort(),
    );
    for (const size of [32, 128, 256]) {
      const icon = decodePng(readFileSync(unpacked(`usr/share/icons/hicolor/${size}x${size}/apps/${id}.png`)));
      expect([icon.width, icon.height]).toEqual([size, size]);
    }
  });

  it("depends on the program's shared libraries, and carries its version everywhere", () => {
    const field = (name: string) => execFileSync('dpkg-deb', ['-f', deb, name], { encoding: 'utf8' }).trim();
    expect(field('Version')).toBe(version);
    expect(field('Architecture')).toBe('amd64');
    const depends = field('Depends').split(/,\s*/).map((item) => item.split(' ')[0]);
    expect(depends).toEqual(expect.arrayContaining(['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0']));
    const metainfo = readFileSync(unpacked(`usr/share/metainfo/${id}.metainfo.xml`), 'utf8');
    expect(metainfo).toMatch(new RegExp(`<release version="${version.replaceAll('.', '\\.')}" date="\\d{4}-\\d\\d-\\d\\d"`));
    const changelog = gunzipSync(readFileSync(unpacked('usr/share/doc/quillora/changelog.gz'))).toString();
    expect(changelog.split('\n')[0]).toBe(`quillora (${version}) unstable; urgency=medium`);
  });

  it('has a manual page with every option of --help', () => {
    const help = execFileSync(programPath, ['--help'], { encoding: 'utf8' });
    const options = [...help.matchAll(/^\s+(?:-\w, )?(--[a-z-]+)/gm)].map((match) => match[1]);
    expect(options.length).toBeGreaterThan(10);
    const page = gunzipSync(readFileSync(unpacked('usr/share/man/man1/quillora.1.gz'))).toString().replaceAll('\\-', '-');
    expect(page).toMatch(/^\.TH QUILLORA "1"/m);
    expect(options.filter((option) => !page.includes(option))).toEqual([]);
    expect(page).toContain(`Quillora ${version}`);
  });

  it('passes desktop-file-validate, appstreamcli validate and lintian', () => {
    const validate = (command: string, args: string[]) => {
      const run = spawnSync(command, args, { encoding: 'utf8' });
      return { status: run.status, output: (run.stdout + run.stderr).trim() };
    };
    expect(validate('desktop-file-validate', [unpacked(`usr/share/applications/${id}.desktop`)])).toEqual({
      status: 0,
      output: '',
    });
    const appstream = validate('appstreamcli', ['validate', '--no-net', '--pedantic', unpacked(`usr/share/metainfo/${id}.metainfo.xml`)]);
    expect(appstream.status, appstream.output).toBe(0);
    expect(appstream.output).not.toMatch(/^[EWI]:/m);
    const lintian = spawnSync('lintian', ['--fail-on', 'error,warning', deb], { encoding: 'utf8' });
    expect(lintian.stdout.split('\n').filter((line) => /^[EW]:/.test(line))).toEqual([]);
    expect(lintian.status, lintian.stderr).toBe(0);
  }, 120_000);

  describe('the unpacked program', () => {
    let program: Running | undefined;
    afterAll(() => {
      if (program?.child.exitCode === null) program.child.kill('SIGKILL');
    });

    it("opens a window whose class is the desktop entry's StartupWMClass, with its icon and name", async () => {
      const entry = readFileSync(unpacked(`usr/share/applications/${id}.desktop`), 'utf8');
      expect(desktopKey(entry, 'Exec')).toBe('quillora');
      expect(existsSync(unpacked(`usr/share/icons/hicolor/256x256/apps/${desktopKey(entry, 'Icon')}.png`))).toBe(true);
      const startupClass = desktopKey(entry, 'StartupWMClass');
      expect(startupClass).toBe(id);

      const child = spawn(unpacked('usr/bin/quillora'), [], { env: privateEnv(), stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      child.stderr?.setEncoding('utf8').on('data', (chunk: string) => (stderr += chunk));
      const running: Running = {
        child,
        stderr: () => stderr,
        exit: new Promise((done) => child.once('exit', (code) => done(code))),
      };
      program = running;
      const window = await waitFor(
        () => tool('xdotool', ['search', '--onlyvisible', '--name', '^Quillora$'])?.trim().split('\n')[0] || undefined,
        'the window of the unpacked program',
      );
      // WM_CLASS holds the instance name, then the class that StartupWMClass is matched against.
      const wmClass = /= "([^"]*)", "([^"]*)"/.exec(tool('xprop', ['-id', window, 'WM_CLASS']) ?? '');
      expect(wmClass?.slice(1)).toEqual([id, startupClass]);
      tool('wmctrl', ['-c', 'Quillora']);
      expect(await exitWithin(running), running.stderr()).toBe(0);
    });
  });
});
