import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { programPath } from './harness/program';
import { startSession, type DriverSession } from './harness/webdriver';

interface Seen {
  status: number;
  type: string | null;
  allowOrigin: string | null;
  body: Buffer;
}

const origin = 'quillora://quillora.localhost';
const distWeb = resolve(__dirname, '../../dist-web');

/** Fetches an address from inside the page, through the program's own scheme handler. */
async function fetchInPage(session: DriverSession, address: string): Promise<Seen> {
  const seen = await session.executeAsync<Omit<Seen, 'body'> & { body: string }>(
    `const done = arguments[arguments.length - 1];
     fetch(arguments[0]).then(async (response) => {
       const bytes = new Uint8Array(await response.arrayBuffer());
       let text = '';
       for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
       done({
         status: response.status,
         type: response.headers.get('content-type'),
         allowOrigin: response.headers.get('access-control-allow-origin'),
         body: btoa(text),
       });
     }, (error) => done({ status: -1, type: null, allowOrigin: null, body: btoa(String(error)) }));`,
    [address],
  );
  return { ...seen, body: Buffer.from(seen.body, 'base64') };
}

/** Length and digest of a body, so a wrong page of the same start shows. */
const fingerprint = (body: Buffer) => ({ length: body.length, sha256: createHash('sha256').update(body).digest('hex') });
/** The built file the program embeds under this key. */
const built = (key: string) => fingerprint(readFileSync(join(distWeb, key)));

describe('the content scheme as the page sees it', () => {
  let session: DriverSession;
  let assets: { script: string; font: string };

  beforeAll(async () => {
    session = await startSession(programPath);
    // The program embeds dist-web: take the hashed names of its script and font.
    const font = readdirSync(distWeb, { recursive: true, encoding: 'utf8' }).find((path) => path.endsWith('.ttf'));
    assets = {
      script: await session.execute<string>(
        "return new URL(document.querySelector('script[type=module][src]').src).pathname",
      ),
      font: font ? `/${font}` : '',
    };
  });

  afterAll(async () => {
    await session?.close();
  });

  it('serves the start page at the origin with its scripts and font, each byte for byte', async () => {
    expect(await session.execute<string>('return location.href')).toBe(`${origin}/index.html`);
    expect(assets.font).not.toBe('');
    // [address, built file, content type]; the font has no suffix rule and is known by its first bytes.
    const cases: [string, string, string][] = [
      ['/', '/index.html', 'text/html'],
      ['/index.html', '/index.html', 'text/html'],
      ['/index.html?x=1#y', '/index.html', 'text/html'],
      [assets.script, assets.script, 'text/javascript'],
      [assets.font, assets.font, 'application/font-sfnt'],
      ['/favicon.ico', '/favicon.ico', 'image/vnd.microsoft.icon'],
    ];
    for (const [address, key, type] of cases) {
      const seen = await fetchInPage(session, address);
      expect(seen.status, address).toBe(200);
      expect(seen.type, address).toBe(type);
      expect(seen.allowOrigin, address).toBe(origin);
      expect(fingerprint(seen.body), address).toEqual(built(key));
    }
  });

  it('answers misses with the fallbacks and one stderr line for each miss', async () => {
    const linesBefore = session.stderrLines().length;

    const page = await fetchInPage(session, '/+not-found');
    expect(page.status).toBe(200);
    expect(page.type).toBe('text/html');
    expect(fingerprint(page.body)).toEqual(built('/+not-found.html'));

    const deep = await fetchInPage(session, '/settings/colour');
    expect(deep.status).toBe(200);
    expect(deep.type).toBe('text/html');
    expect(fingerprint(deep.body)).toEqual(built('/index.html'));

    await fetchInPage(session, assets.script);
    // The lines are written as the requests are answered; give the pipe a moment.
    await new Promise((done) => setTimeout(done, 300));
    expect(session.stderrLines().slice(linesBefore)).toEqual([
      '+not-found not found; fallback to +not-found.html',
      'settings/colour not found; fallback to settings/colour.html',
    ]);
  });
});

describe('navigation away from the content origin', () => {
  let session: DriverSession;
  let server: Server;
  const requests: string[] = [];
  const scratch = mkdtempSync(join(tmpdir(), 'quillora-leave-'));

  beforeAll(async () => {
    server = createServer((request, response) => {
      requests.push(request.url ?? '');
      response.end('<p>left</p>');
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    writeFileSync(join(scratch, 'page.html'), '<p>left</p>');
    session = await startSession(programPath);
  });

  afterAll(async () => {
    await session?.close();
    await new Promise((done) => server?.close(done));
    rmSync(scratch, { recursive: true, force: true });
  });

  it('is refused before anything is fetched or unloaded, while a move inside the origin is not', async () => {
    const { port } = server.address() as AddressInfo;
    const leave = [`http://127.0.0.1:${port}/leave`, pathToFileURL(join(scratch, 'page.html')).href, `${origin}.example/`];
    for (const address of leave) {
      // The page would be unloaded only once the host allowed the move.
      await session.execute(
        `window.__unloads = 0;
         addEventListener('beforeunload', () => { window.__unloads += 1; });
         location.href = arguments[0];
         return null;`,
        [address],
      );
      // A round trip through the host's bridge, and time for the refused move to have done anything.
      await session.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__QUILLORA_HOST__.invoke('main', 'isFullscreen', {}).then(() => setTimeout(done, 500), done);`,
      );
      expect(await session.execute('return [location.href, window.__unloads]'), address).toEqual([`${origin}/index.html`, 0]);
    }
    expect(requests).toEqual([]);

    // The same steps to an address of the origin do move the view: the check above can tell.
    await session.execute(`location.href = arguments[0]; return null;`, [`${origin}/index.html?moved`]);
    const deadline = Date.now() + 10_000;
    while ((await session.execute<string>('return location.href').catch(() => '')) !== `${origin}/index.html?moved`) {
      if (Date.now() > deadline) throw new Error('the view did not move inside the origin');
      await new Promise((done) => setTimeout(done, 50));
    }
  });
});
