import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from '../harness/browser';
import { startOwnAvahi, type OwnAvahi } from './harness/avahi';
import { privateEnv, startProgram, type Running } from './harness/program';

// Two real plates that find each other through an avahi-daemon of the test's own, and the
// control page one of them serves, in Chromium.

const key = 'fedcba9876543210'.repeat(4);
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
afterEach(async () => {
  await page?.context().close();
  running.splice(0).forEach((program) => program.child.exitCode === null && program.child.kill('SIGKILL'));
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

async function startPlate(name: string, more: string[] = []): Promise<{ program: Running; origin: string; osc: number; http: number }> {
  const [osc, http] = [await freePort(), await freePort()];
  const env = { ...privateEnv(), DBUS_SYSTEM_BUS_ADDRESS: avahi.busAddress };
  const program = startProgram(env, [
    '--control', '--name', name, '--osc-port', String(osc), '--http-port', String(http), '--control-key-file', keyFile, ...more,
  ]);
  running.push(program);
  const origin = `http://127.0.0.1:${http}`;
  await waitFor(async () => ((await fetch(origin + '/').catch(() => null))?.ok ? true : undefined), `${name}'s control page`);
  return { program, origin, osc, http };
}

async function state(origin: string): Promise<Record<string, unknown>> {
  const response = await fetch(origin + '/state', { headers: { Authorization: `Bearer ${key}` } });
  return (await response.json()) as Record<string, unknown>;
}

// Another test's daemon on loopback is heard too: this run's plates carry its process id.
const desk_ = `desk-${process.pid}`;
const stage_ = `stage-${process.pid}`;

describe('the control page of a real plate', () => {
  it('lists this plate and the one found on the network, and sets both at once', async () => {
    const desk = await startPlate(desk_);
    const stage = await startPlate(stage_);
    const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
    page = await context.newPage();
    await page.goto(desk.origin + '/', { waitUntil: 'load' });
    await page.getByLabel('Key of the plates').fill(key);
    // Discovery may take a moment: the list is read when the key is given, so give it again until both show.
    await waitFor(async () => {
      if ((await page!.getByTestId('plate').filter({ hasText: stage_ }).count()) === 1) return true;
      await page!.reload({ waitUntil: 'load' });
      if (await page!.getByLabel('Key of the plates').count()) {
        await page!.getByLabel('Key of the plates').fill(key);
        await page!.getByRole('button', { name: 'Use key' }).click();
      }
      await new Promise((done) => setTimeout(done, 500));
      return undefined;
    }, 'both plates on the page');
    const cards = page.getByTestId('plate');
    expect((await cards.first().textContent())?.startsWith(desk_)).toBe(true);
    await cards.filter({ hasText: stage_ }).getByTestId('details').getByText('unlocked').waitFor({ timeout: 20_000 });

    for (const name of [desk_, stage_]) await cards.filter({ hasText: name }).getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Background blue' }).click();
    await page.getByRole('button', { name: 'tag', exact: true }).click();
    await waitFor(async () => ((await state(stage.origin))['marker-type'] === 'tag' ? true : undefined), 'stage to show tags');
    for (const plate of [desk, stage]) expect(await state(plate.origin)).toMatchObject({ background: '#0047bb', 'marker-type': 'tag' });
    // The other plate's stream reports the change back to the page.
    await cards.filter({ hasText: stage_ }).getByTestId('details').getByText('tag markers').waitFor({ timeout: 20_000 });
    for (const plate of [desk, stage]) expect(plate.program.stderr()).not.toContain(key);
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
    const plate = await startPlate(name, ['--osc-tcp-port', String(tcp), '--control-from', '127.0.0.1,192.0.2.0/24']);
    for (const [type, port] of [['_osc._udp', plate.osc], ['_osc._tcp', tcp], ['_http._tcp', plate.http]] as const) {
      await waitFor(async () => (published(name, type, port) ? true : undefined), `${type} on port ${port} under ${name}`);
    }
    // This computer alone: OSC listens on loopback, and only HTTP is published (all in one
    // record set, so once HTTP shows, OSC would have too).
    const local = `local-${process.pid}`;
    const alone = await startPlate(local);
    await waitFor(async () => (published(local, '_http._tcp', alone.http) ? true : undefined), `_http._tcp under ${local}`);
    expect(published(local, '_osc._udp', alone.osc)).toBe(false);
  }, 120_000);

  it('streams every change to a WebSocket subscriber with the key, and nothing without it', async () => {
    const desk = await startPlate(desk_);
    page = await (await browser.newContext()).newPage();
    await page.goto(desk.origin + '/', { waitUntil: 'load' });
    // Two sockets from the plate's own page: one offering the key, one a wrong key.
    await page.evaluate((given) => {
      const seen: { backgrounds: string[]; refused: string[] } = { backgrounds: [], refused: [] };
      Object.assign(window, { seen });
      const open = (key: string, onMessage: (data: string) => void) =>
        new Promise<void>((done, fail) => {
          const socket = new WebSocket(location.origin.replace('http', 'ws') + '/changes', ['quillora', `quillora-key.${key}`]);
          socket.onopen = () => done();
          socket.onerror = () => fail(new Error('refused'));
          socket.onmessage = (event) => onMessage(String(event.data));
        });
      return Promise.all([
        open(given, (data) => seen.backgrounds.push((JSON.parse(data) as { background: string }).background)),
        open('0'.repeat(64), (data) => seen.refused.push(data)).catch(() => seen.refused.push('refused')),
      ]);
    }, key);
    execFileSync('oscsend', ['127.0.0.1', String(desk.osc), '/quillora/background', 's', '#ff0000']);
    await fetch(desk.origin + '/state', {
      method: 'PATCH',
      headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
      body: '{"background":"#0047bb"}',
    });
    const seen = () => page!.evaluate(() => (window as unknown as { seen: { backgrounds: string[]; refused: string[] } }).seen);
    await waitFor(async () => ((await seen()).backgrounds.includes('#0047bb') ? true : undefined), 'the HTTP change on the stream');
    const { backgrounds, refused } = await seen();
    // The whole state after each change: other changes repeat the colour, which is left out.
    const changes = backgrounds.filter((colour, i) => colour !== backgrounds[i - 1] && colour !== '#009933');
    expect(changes).toEqual(['#ff0000', '#0047bb']);
    expect(refused).toEqual(['refused']);
    expect(desk.program.stderr()).not.toContain(key);
  }, 60_000);

  it('refuses pages of other sites on another plate, and serves nothing else without the key', async () => {
    const desk = await startPlate(desk_);
    const foreign = await fetch(desk.origin + '/state', { method: 'PATCH', headers: { Authorization: `Bearer ${key}`, Origin: 'http://127.0.0.1:1' }, body: '{"lock":true}' });
    expect(foreign.status).toBe(403);
    expect((await fetch(desk.origin + '/index.html')).status).toBe(401);
    const served = await fetch(desk.origin + '/');
    expect(served.headers.get('content-security-policy')).toContain("frame-ancestors 'none'");
    expect(await served.text()).not.toContain(key);
    expect(await state(desk.origin)).toMatchObject({ lock: false });
  }, 60_000);
});
