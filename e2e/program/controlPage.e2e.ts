import { execFileSync, spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { createHash, createHmac } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer as createHttpServer, type Server } from 'node:http';
import { createServer, type AddressInfo } from 'node:net';
import { hostname, tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from '../harness/browser';
import { startOwnAvahi, type OwnAvahi } from './harness/avahi';
import { privateEnv, startProgram, type Running } from './harness/program';

// Two real stations that find each other through an avahi-daemon of the test's own, and the
// control page one of them serves, in Chromium; beside them a service anyone on the network
// could publish, claiming to be a station.

const key = 'fedcba9876543210'.repeat(4);
const pageKey = createHmac('sha256', key).update('quillora control page').digest('hex');
const keyFolder = mkdtempSync(join(tmpdir(), 'quillora-control-page-'));
const keyFile = join(keyFolder, 'set.key');
writeFileSync(keyFile, `${key}\n`, { mode: 0o600 });

let avahi: OwnAvahi;
let browser: Browser;
let page: Page | undefined;
const running: Running[] = [];

beforeAll(async () => {
  avahi = await startOwnAvahi();
  browser = await launchBrowser();
});
const helpers: ChildProcess[] = [];
const servers: Server[] = [];
afterEach(async () => {
  await page?.context().close();
  page = undefined;
  running.splice(0).forEach((program) => program.child.exitCode === null && program.child.kill('SIGKILL'));
  helpers.splice(0).forEach((helper) => helper.exitCode === null && helper.kill('SIGKILL'));
  await Promise.all(servers.splice(0).map((server) => new Promise((done) => server.close(done))));
});
afterAll(async () => {
  await browser?.close();
  await avahi?.stop();
  rmSync(keyFolder, { recursive: true, force: true });
});

/** Polls an asynchronous probe until it gives a value. */
async function waitFor<T>(probe: () => Promise<T | undefined>, what: string, timeoutMs = 30_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

async function freePort(): Promise<number> {
  const tcp = createServer();
  const port = await new Promise<number>((done) => tcp.listen(0, '127.0.0.1', () => done((tcp.address() as { port: number }).port)));
  await new Promise((done) => tcp.close(done));
  return port;
}

async function startStation(
  name: string,
  more: string[] = [],
  ports?: { osc: number; http: number },
): Promise<{ program: Running; origin: string; osc: number; http: number }> {
  const { osc, http } = ports ?? { osc: await freePort(), http: await freePort() };
  const env = { ...privateEnv(), DBUS_SYSTEM_BUS_ADDRESS: avahi.busAddress };
  const program = startProgram(env, [
    '--control', '--name', name, '--osc-port', String(osc), '--http-port', String(http), '--control-key-file', keyFile, ...more,
  ]);
  running.push(program);
  const origin = `http://127.0.0.1:${http}`;
  await waitFor(async () => ((await fetch(origin + '/').catch(() => null))?.ok ? true : undefined), `${name}'s control page`);
  return { program, origin, osc, http };
}

/**
 * An HTTP server anyone could run, published as a station ("_http._tcp" with "app=quillora")
 * on the test's avahi-daemon: every request it hears, headers and body, and every attempt at
 * a stream.
 */
async function startSpoof(name: string): Promise<{ origin: string; heard: string[] }> {
  const heard: string[] = [];
  const server = createHttpServer((request, response) => {
    let body = '';
    request.on('data', (chunk: Buffer) => (body += chunk.toString()));
    request.on('end', () => {
      heard.push(`${request.method} ${request.url} ${JSON.stringify(request.headers)} ${body}`);
      // A station's answer in form, made without the key.
      response.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
      response.end(JSON.stringify({ session: 'ab'.repeat(32), proof: 'cd'.repeat(32) }));
    });
  });
  server.on('upgrade', (request, socket) => {
    heard.push(`UPGRADE ${request.url} ${JSON.stringify(request.headers)}`);
    socket.destroy();
  });
  servers.push(server);
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const port = (server.address() as AddressInfo).port;
  const publisher = spawn('avahi-publish', ['-s', name, '_http._tcp', String(port), 'app=quillora', 'osc=9000', `http=${port}`, 'path=/'], {
    env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: avahi.busAddress },
    stdio: 'ignore',
  });
  helpers.push(publisher);
  return { origin: `http://127.0.0.1:${port}`, heard };
}

/** A session opened on a station from here, and the signed protocol offer of a stream in it. */
async function signedStreamOffer(origin: string): Promise<string> {
  const nonce = 'c1'.repeat(32);
  const answer = (await (await fetch(origin + '/session', { method: 'POST', body: JSON.stringify({ nonce }) })).json()) as { session: string };
  const sessionKey = createHmac('sha256', Buffer.from(pageKey, 'hex')).update(`session\n${nonce}\n${answer.session}`).digest();
  const host = new URL(origin).host;
  const mac = createHmac('sha256', sessionKey).update(`GET\n${host}\n/changes\n1\n${createHash('sha256').update('').digest('hex')}`).digest('hex');
  return `quillora-auth.${answer.session}.1.${mac}`;
}

async function state(origin: string): Promise<Record<string, unknown>> {
  const response = await fetch(origin + '/state', { headers: { Authorization: `Bearer ${key}` } });
  return (await response.json()) as Record<string, unknown>;
}

const desk_ = 'desk';
const stage_ = 'stage';

describe('the control page of a real station', () => {
  it('lists this station and the one found on the network, sets both at once, and gives a station that cannot prove the key nothing', async () => {
    const spoofName = `spoof-${process.pid}`;
    const spoof = await startSpoof(spoofName);
    const desk = await startStation(desk_);
    const stage = await startStation(stage_);
    const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
    page = await context.newPage();
    await page.goto(desk.origin + '/', { waitUntil: 'load' });
    await page.getByLabel('Key of the plates').fill(key);
    await page.getByRole('button', { name: 'Use key' }).click();
    // Discovery may take a moment: the stations appear as they are found, without a reload.
    const cards = page.getByTestId('station');
    const card = (name: string) => cards.filter({ has: page!.getByText(name, { exact: true }) });
    await card(stage_).getByTestId('details').getByText('unlocked').waitFor({ timeout: 30_000 });
    await card(spoofName).getByText('Not proven: it does not hold this set’s key. Nothing is sent to it.').waitFor({ timeout: 30_000 });
    expect((await cards.first().textContent())?.startsWith(desk_)).toBe(true);

    for (const name of [desk_, stage_]) await card(name).getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Background blue' }).click();
    await page.getByRole('button', { name: 'tag', exact: true }).click();
    await waitFor(async () => ((await state(stage.origin))['marker-type'] === 'tag' ? true : undefined), 'stage to show tags');
    for (const station of [desk, stage]) expect(await state(station.origin)).toMatchObject({ background: '#0047bb', 'marker-type': 'tag' });
    // The other station's stream reports the change back to the page.
    await card(stage_).getByTestId('details').getByText('tag markers').waitFor({ timeout: 20_000 });
    for (const station of [desk, stage]) expect(station.program.stderr()).not.toContain(key);

    // The spoof was only asked, by the stations themselves, to prove the key; nothing it heard
    // holds the key or the page key, a signature or a stream, and its pages are no station's.
    expect(spoof.heard.length).toBeGreaterThan(0);
    for (const heard of spoof.heard) {
      expect(heard).toMatch(/^POST \/session /);
      expect(heard).not.toContain(key);
      expect(heard).not.toContain(pageKey);
      expect(heard).not.toMatch(/authorization|quillora-auth|origin/i);
    }
    const fromSpoof = await fetch(desk.origin + '/state', { headers: { Authorization: `Bearer ${key}`, Origin: spoof.origin } });
    expect(fromSpoof.status).toBe(403);
    // The key and the page key never reached the page's storage either way: only the page key is kept.
    expect(await page.evaluate(() => ({ ...localStorage }))).toEqual({ 'quillora.pageKey': pageKey });
  }, 120_000);

  it('shows a station killed as gone within seconds, and takes it back when it starts again, without a reload', async () => {
    // Names of this test's own: the records of stations killed by other tests may still be on the network.
    const [deskName, stageName] = [`desk-${process.pid}-again`, `stage-${process.pid}-again`];
    const desk = await startStation(deskName);
    const stage = await startStation(stageName);
    page = await (await browser.newContext()).newPage();
    await page.goto(desk.origin + '/', { waitUntil: 'load' });
    await page.getByLabel('Key of the plates').fill(key);
    await page.getByRole('button', { name: 'Use key' }).click();
    const card = (name: string) => page!.getByTestId('station').filter({ has: page!.getByText(name, { exact: true }) });
    await card(stageName).getByTestId('reach').getByText(/^Live/).waitFor({ timeout: 30_000 });

    stage.program.child.kill('SIGKILL');
    const killed = Date.now();
    await card(stageName).getByRole('alert').getByText(/^Gone: .*last seen \d\d:\d\d:\d\d$/).waitFor({ timeout: 10_000 });
    expect(Date.now() - killed).toBeLessThan(10_000);

    await startStation(stageName, [], { osc: stage.osc, http: stage.http });
    await card(stageName).getByTestId('reach').getByText(/^Live/).waitFor({ timeout: 30_000 });
    await card(stageName).getByTestId('details').getByText('unlocked').waitFor({ timeout: 10_000 });
  }, 120_000);

  it('publishes its OSC services, over UDP and TCP, and its HTTP service under its name', async () => {
    // avahi-browse -p: "=;interface;protocol;name;type;domain;host;address;port;txt".
    const published = (name: string, type: string, port: number) =>
      (spawnSync('avahi-browse', ['-rtp', type], { env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: avahi.busAddress }, encoding: 'utf8', timeout: 10_000 }).stdout ?? '')
        .split('\n')
        .some((line) => {
          const field = line.split(';');
          return field[0] === '=' && field[3] === name && field[8] === String(port);
        });
    const name = `studio-${process.pid}`;
    const tcp = await freePort();
    // OSC reaches the network only when --control-from names more than this computer.
    const station = await startStation(name, ['--osc-tcp-port', String(tcp), '--control-from', '127.0.0.1,192.0.2.0/24']);
    for (const [type, port] of [['_osc._udp', station.osc], ['_osc._tcp', tcp], ['_http._tcp', station.http]] as const) {
      await waitFor(async () => (published(name, type, port) ? true : undefined), `${type} on port ${port} under ${name}`);
    }
    // This computer alone: OSC listens on loopback, and only HTTP is published (all in one
    // record set, so once HTTP shows, OSC would have too).
    const local = `local-${process.pid}`;
    const alone = await startStation(local);
    await waitFor(async () => (published(local, '_http._tcp', alone.http) ? true : undefined), `_http._tcp under ${local}`);
    expect(published(local, '_osc._udp', alone.osc)).toBe(false);
  }, 120_000);

  it('streams every change to a WebSocket subscriber with a signature, and nothing with the key offered or nothing', async () => {
    const desk = await startStation(desk_);
    page = await (await browser.newContext()).newPage();
    await page.goto(desk.origin + '/', { waitUntil: 'load' });
    const offers = { signed: await signedStreamOffer(desk.origin), key: `quillora-key.${key}`, none: 'quillora' };
    // Three sockets from the station's own page: one signed, one offering the key itself, one nothing.
    await page.evaluate((offered) => {
      const seen: { backgrounds: string[]; refused: string[] } = { backgrounds: [], refused: [] };
      Object.assign(window, { seen });
      const open = (protocol: string, onMessage: (data: string) => void) =>
        new Promise<void>((done, fail) => {
          const socket = new WebSocket(location.origin.replace('http', 'ws') + '/changes', [...new Set(['quillora', protocol])]);
          socket.onopen = () => done();
          socket.onerror = () => fail(new Error('refused'));
          socket.onmessage = (event) => onMessage(String(event.data));
        });
      return Promise.all([
        open(offered.signed, (data) => seen.backgrounds.push((JSON.parse(data) as { background: string }).background)),
        open(offered.key, (data) => seen.refused.push(data)).catch(() => seen.refused.push('refused')),
        open(offered.none, (data) => seen.refused.push(data)).catch(() => seen.refused.push('refused')),
      ]);
    }, offers);
    execFileSync('oscsend', ['127.0.0.1', String(desk.osc), '/quillora/background', 's', '#ff0000']);
    await fetch(desk.origin + '/state', {
      method: 'PATCH',
      headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
      body: '{"background":"#0047bb"}',
    });
    const seen = () => page!.evaluate(() => (window as unknown as { seen: { backgrounds: string[]; refused: string[] } }).seen);
    await waitFor(async () => ((await seen()).backgrounds.includes('#0047bb') ? true : undefined), 'the HTTP change on the stream');
    const { backgrounds, refused } = await seen();
    // The whole state after each change, and again while nothing changes: repeats are left out.
    const changes = backgrounds.filter((colour, i) => colour !== backgrounds[i - 1] && colour !== '#009933');
    expect(changes).toEqual(['#ff0000', '#0047bb']);
    expect(refused).toEqual(['refused', 'refused']);
    expect(desk.program.stderr()).not.toContain(key);
  }, 60_000);

  it('refuses pages of other sites on another station, and serves nothing else without the key', async () => {
    const desk = await startStation(desk_);
    const foreign = await fetch(desk.origin + '/state', { method: 'PATCH', headers: { Authorization: `Bearer ${key}`, Origin: 'http://127.0.0.1:1' }, body: '{"lock":true}' });
    expect(foreign.status).toBe(403);
    // Names anyone on the network may answer for, in the Host or the page's origin.
    const port = new URL(desk.origin).port;
    const curl = (...args: string[]) => execFileSync('curl', ['-s', '-o', '/dev/null', '-w', '%{http_code}', ...args], { encoding: 'utf8' });
    for (const name of [`${desk_}.local`, `${hostname()}.local`, hostname()]) {
      expect(curl('-H', `Authorization: Bearer ${key}`, '-H', `Host: ${name}:${port}`, desk.origin + '/state')).toBe('403');
      expect(curl('-H', `Authorization: Bearer ${key}`, '-H', `Origin: http://${name}:${port}`, desk.origin + '/state')).toBe('403');
    }
    // Scripts keep the key as a Bearer header.
    expect(curl('-H', `Authorization: Bearer ${key}`, desk.origin + '/state')).toBe('200');
    expect((await fetch(desk.origin + '/index.html')).status).toBe(401);
    const served = await fetch(desk.origin + '/');
    expect(served.headers.get('content-security-policy')).toContain("frame-ancestors 'none'");
    expect(await served.text()).not.toContain(key);
    expect(await state(desk.origin)).toMatchObject({ lock: false });
  }, 60_000);
});
