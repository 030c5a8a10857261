import { readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { programPath } from './harness/program';
import { startSession, type DriverSession } from './harness/webdriver';

interface Seen {
  status: number;
  type: string | null;
  allowOrigin: string | null;
  length: number;
  text: string;
}

const origin = 'quillora://quillora.localhost';

/** Fetches an address from inside the page, through the program's own scheme handler. */
function fetchInPage(session: DriverSession, address: string): Promise<Seen> {
  return session.executeAsync<Seen>(
    `const done = arguments[arguments.length - 1];
     fetch(arguments[0]).then(async (response) => {
       const body = await response.arrayBuffer();
       done({
         status: response.status,
         type: response.headers.get('content-type'),
         allowOrigin: response.headers.get('access-control-allow-origin'),
         length: body.byteLength,
         text: new TextDecoder().decode(body.slice(0, 200)),
       });
     }, (error) => done({ status: -1, type: null, allowOrigin: null, length: 0, text: String(error) }));`,
    [address],
  );
}

describe('the content scheme as the page sees it', () => {
  let session: DriverSession;
  let assets: { script: string; font: string };

  beforeAll(async () => {
    session = await startSession(programPath);
    // The program embeds dist-web: take the hashed names of its script and font.
    const font = readdirSync(resolve(__dirname, '../../dist-web'), { recursive: true, encoding: 'utf8' }).find((path) =>
      path.endsWith('.ttf'),
    );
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

  it('serves the start page at the origin with its scripts and font', async () => {
    expect(await session.execute<string>('return location.href')).toBe(`${origin}/index.html`);
    expect(assets.font).not.toBe('');
    const index = await fetchInPage(session, '/index.html');
    const cases: [string, RegExp][] = [
      ['/', /^text\/html/],
      ['/index.html', /^text\/html/],
      ['/index.html?x=1#y', /^text\/html/],
      [assets.script, /^text\/javascript/],
      [assets.font, /^(font\/ttf|application\/font-sfnt)$/],
      ['/favicon.ico', /^image\/vnd\.microsoft\.icon$/],
    ];
    for (const [address, type] of cases) {
      const seen = await fetchInPage(session, address);
      expect(seen.status, address).toBe(200);
      expect(seen.type, address).toMatch(type);
      expect(seen.allowOrigin, address).toBe(origin);
      expect(seen.length, address).toBeGreaterThan(0);
    }
    for (const address of ['/', '/index.html?x=1#y']) {
      expect((await fetchInPage(session, address)).text, address).toBe(index.text);
    }
  });

  it('answers misses with the fallbacks and one stderr line for each miss', async () => {
    const index = await fetchInPage(session, '/index.html');
    const notFound = await fetchInPage(session, '/+not-found.html');
    const linesBefore = session.stderrLines().length;

    const page = await fetchInPage(session, '/+not-found');
    expect(page.status).toBe(200);
    expect(page.type).toMatch(/^text\/html/);
    expect(page.text).toBe(notFound.text);

    const deep = await fetchInPage(session, '/settings/colour');
    expect(deep.status).toBe(200);
    expect(deep.text).toBe(index.text);

    await fetchInPage(session, assets.script);
    // The lines are written as the requests are answered; give the pipe a moment.
    await new Promise((done) => setTimeout(done, 300));
    const added = session.stderrLines().slice(linesBefore);
    expect(added).toHaveLength(2);
    expect(added[0]).toContain('+not-found');
    expect(added[1]).toContain('settings/colour');
  });

  it('keeps the view on the content origin when the page tries to leave it', async () => {
    for (const address of ['https://example.com/', 'file:///etc/hostname', 'quillora://quillora.localhost.example/']) {
      await session.execute(`location.href = ${JSON.stringify(address)}; return null;`);
      await new Promise((done) => setTimeout(done, 300));
      expect(await session.execute<string>('return location.href'), address).toBe(`${origin}/index.html`);
    }
  });
});
