import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { Device } from './harness/device';
import { freePorts } from './harness/ports';
import { privateEnv, startProgram, waitFor, type Running } from './harness/program';

// A station as a hub of joined devices, with `ws` standing in for each phone's page: joining
// by code, commands by name from oscsend and curl, and what the hub refuses.

const key = 'fedcba9876543210'.repeat(4);
const keyFolder = mkdtempSync(join(tmpdir(), 'quillora-devices-'));
const keyFile = join(keyFolder, 'set.key');
writeFileSync(keyFile, `${key}\n`, { mode: 0o600 });

const running: Running[] = [];
const devices: Device[] = [];
afterEach(async () => {
  devices.splice(0).forEach((device) => device.close());
  const stopping = running.splice(0);
  stopping.forEach((program) => program.child.exitCode === null && program.child.kill('SIGKILL'));
  await Promise.all(stopping.map((program) => program.exit));
});
afterAll(() => rmSync(keyFolder, { recursive: true, force: true }));

function curl(port: number, method: string, path: string, options: { body?: string; headers?: string[] } = {}) {
  const headers = options.headers ?? [`Authorization: Bearer ${key}`];
  const args = ['-s', '--max-time', '5', '-X', method, ...headers.flatMap((h) => ['-H', h]), '-w', '\n%{http_code}', `http://127.0.0.1:${port}${path}`];
  if (options.body !== undefined) args.push('-H', 'Content-Type: application/json', '--data-binary', options.body);
  const result = spawnSync('curl', args, { encoding: 'utf8' });
  const lines = result.stdout.split('\n');
  return { exit: result.status, status: Number(lines.pop()), body: lines.join('\n') };
}

function oscsend(port: number, address: string, types = '', ...values: string[]) {
  execFileSync('oscsend', ['127.0.0.1', String(port), address, ...(types ? [types, ...values] : [])]);
}

/** A hub named "stage", once its HTTP server answers. */
async function hub(env = privateEnv(), more: string[] = []): Promise<{ ports: { osc: number; http: number }; station: Running; env: NodeJS.ProcessEnv }> {
  const ports = await freePorts();
  const station = startProgram(env, ['--control', '--name', 'stage', '--osc-port', String(ports.osc), '--http-port', String(ports.http),
    '--control-key-file', keyFile, ...more]);
  running.push(station);
  await waitFor(() => (curl(ports.http, 'GET', '/state').status === 200 ? true : undefined), 'the hub to listen', 60_000);
  return { ports, station, env };
}

function newCode(port: number): string {
  const answer = curl(port, 'POST', '/join/new');
  expect(answer.status).toBe(200);
  return (JSON.parse(answer.body) as { join: { code: string } }).join.code;
}

function device(made: Device): Device {
  devices.push(made);
  return made;
}

async function joined(port: number, code: string, name = ''): Promise<{ device: Device; name: string; token: string }> {
  const phone = device(Device.join(port, code));
  phone.hello({ name });
  const welcome = await phone.welcome();
  return { device: phone, name: welcome.name, token: welcome.token ?? '' };
}

type Plate = { backgroundColor?: string };
const messageWith = (test: (message: { plate?: Plate; locked?: boolean }) => boolean) => (m: { type: string; message?: unknown }) =>
  m.type === 'message' && test(m.message as { plate?: Plate; locked?: boolean });

describe('a station as the hub of joined devices', () => {
  it('a device joins by code and takes commands by its name over OSC and HTTP, patterns and all', async () => {
    const { ports, station } = await hub();
    const code = newCode(ports.http);
    // The join address sends a phone to the page, the code kept in the fragment.
    const redirect = spawnSync('curl', ['-s', '-o', '/dev/null', '-w', '%{http_code} %{redirect_url}', `http://127.0.0.1:${ports.http}/join/${code.toLowerCase()}`], { encoding: 'utf8' });
    expect(redirect.stdout).toBe(`303 http://127.0.0.1:${ports.http}/device/#join=${code.toLowerCase()}`);
    expect(curl(ports.http, 'GET', '/device/', { headers: [] }).body).toContain('<div id="root"');

    const first = await joined(ports.http, code);
    expect(first.name).toBe('phone-1');
    expect(first.token).toMatch(/^[0-9a-f]{64}$/);
    const second = await joined(ports.http, code, 'phone-1');
    expect(second.name).toBe('phone-2');

    oscsend(ports.osc, '/quillora/phone-1/background', 's', '#0047bb');
    await first.device.next(messageWith((m) => m.plate?.backgroundColor === '#0047bb'), 'the blue background');
    await waitFor(() => (JSON.parse(curl(ports.http, 'GET', '/plates/phone-1/state').body).background === '#0047bb' ? true : undefined), 'the blue state');
    expect(second.device.messages.some(messageWith((m) => m.plate?.backgroundColor === '#0047bb'))).toBe(false);

    // A pattern reaches both devices, and not the station.
    oscsend(ports.osc, '/quillora/phone-*/lock', 'i', '1');
    await first.device.next(messageWith((m) => m.locked === true), 'the lock on phone-1');
    await second.device.next(messageWith((m) => m.locked === true), 'the lock on phone-2');
    expect(JSON.parse(curl(ports.http, 'GET', '/state').body).lock).toBe(false);

    // A command to every plate reaches the devices too; HTTP drives one by name with the same checks.
    oscsend(ports.osc, '/quillora/background', 's', 'red');
    await second.device.next(messageWith((m) => m.plate?.backgroundColor === '#ff0000'), 'red on phone-2');
    expect(curl(ports.http, 'PATCH', '/plates/phone-2/state', { body: '{"background": "grey"}' }).status).toBe(200);
    expect(curl(ports.http, 'PATCH', '/plates/phone-2/state', { body: '{"background": "mauve"}' }).status).toBe(400);
    expect(curl(ports.http, 'PATCH', '/plates/phone-9/state', { body: '{"background": "grey"}' }).status).toBe(404);
    expect(curl(ports.http, 'GET', '/plates/phone-2/state', { headers: [] }).status).toBe(401);

    const plates = JSON.parse(curl(ports.http, 'GET', '/plates').body) as { plates: { name: string; via?: string; online?: boolean }[] };
    expect(plates.plates.filter((p) => p.via === 'stage').map((p) => [p.name, p.online])).toEqual([['phone-1', true], ['phone-2', true]]);
    expect(station.stderr()).not.toContain(first.token);
    expect(station.stderr()).not.toContain(code);
  }, 120_000);

  it('a token rejoins after a restart: the hub\'s record wins unless the device was changed while away; a removed token is refused', async () => {
    const { ports, env } = await hub();
    const code = newCode(ports.http);
    const first = await joined(ports.http, code);
    expect(curl(ports.http, 'PATCH', '/plates/phone-1/state', { body: '{"background": "blue"}' }).status).toBe(200);
    await first.device.next(messageWith((m) => m.plate?.backgroundColor === '#0047bb'), 'blue');
    first.device.close();
    const offline = () => (JSON.parse(curl(ports.http, 'GET', '/plates').body) as { plates: { name: string; online?: boolean }[] }).plates;
    await waitFor(() => (offline().some((p) => p.name === 'phone-1' && p.online === false) ? true : undefined), 'phone-1 offline');
    // Away from its hub, a device keeps its last state, and takes no commands.
    expect(JSON.parse(curl(ports.http, 'GET', '/plates/phone-1/state').body).background).toBe('#0047bb');
    expect(curl(ports.http, 'PATCH', '/plates/phone-1/state', { body: '{"background": "red"}' }).status).toBe(409);
    const stopping = running.splice(0);
    stopping.forEach((program) => program.child.kill('SIGKILL'));
    await Promise.all(stopping.map((program) => program.exit));

    const again = await hub(env);
    const back = device(Device.rejoin(again.ports.http, first.token));
    back.hello({ plate: { backgroundColor: '#009933' } });
    expect((await back.welcome()).name).toBe('phone-1');
    // The hub's record wins: the device is told to show blue again.
    const load = await back.next((m) => m.type === 'load', 'the hub\'s record');
    expect((load.plate as Plate).backgroundColor).toBe('#0047bb');

    // Changed by hand while away: the device's plate wins, and the hub takes it as the device's.
    back.close();
    await back.closing();
    const changed = device(Device.rejoin(again.ports.http, first.token));
    changed.hello({ plate: { backgroundColor: '#ff0000' }, changedAway: true });
    await changed.welcome();
    await waitFor(() => (JSON.parse(curl(again.ports.http, 'GET', '/plates/phone-1/state').body).background === '#ff0000' ? true : undefined), 'the device\'s own red');
    expect(changed.messages.some((m) => m.type === 'load')).toBe(false);

    expect(curl(again.ports.http, 'DELETE', '/plates/stage').status).toBe(409);
    expect(curl(again.ports.http, 'DELETE', '/plates/phone-1').status).toBe(200);
    await changed.next((m) => m.type === 'removed', 'the removal');
    expect((await changed.closing()).code).toBe(4403);
    // A removed token is told so after the upgrade: a browser reads a close code, never a refused handshake's status.
    const refused = device(Device.rejoin(again.ports.http, first.token));
    expect(await refused.closing()).toEqual({ code: 4401, reason: 'device token refused' });
    expect(refused.opened).toBe(true);
    expect(again.station.stderr()).not.toContain(first.token);
  }, 120_000);

  it('refuses a wrong or replaced code, another origin, a 65th device, and forged or oversized messages', async () => {
    const { ports, station } = await hub();
    const old = newCode(ports.http);
    const code = newCode(ports.http);
    // A code of the right shape is refused by a close code; anything else before the upgrade.
    const own = `http://127.0.0.1:${ports.http}`;
    for (const [protocol, origin, status] of [
      [`quillora-join.${old}`, own, 4401],
      ['quillora-join.00000000', own, 4401],
      ['quillora-join.0000', own, 401],
      [`quillora-device.${'0'.repeat(63)}`, own, 401],
      [[`quillora-join.${code}`, 'quillora'], own, 401],
      [`quillora-join.${code}`, 'http://evil.example', 403],
      [`quillora-join.${code}`, `http://localhost:${ports.http}`, 403],
      [`quillora-join.${code}`, null, 403],
    ] as const) {
      const refused = device(new Device(ports.http, protocol as string | string[], origin));
      const closed = await refused.closing();
      const what = `${JSON.stringify(protocol)} ${origin} ${JSON.stringify(closed)}`;
      if (status === 4401) expect(closed, what).toEqual({ code: 4401, reason: 'join code refused' });
      else expect(refused.refused, what).toBe(status);
    }
    expect(curl(ports.http, 'GET', `/join/${old}`, { headers: [] }).status).toBe(404);

    // Forged messages change nothing, and their refusals are one line a second at most.
    const { device: phone } = await joined(ports.http, code);
    const before = curl(ports.http, 'GET', '/plates/phone-1/state').body;
    const before_lines = station.stderr().split('\n').length;
    const started = Date.now();
    for (let i = 0; i < 40; ++i) {
      phone.send('{"type": "invoke", "id": 1, "operation": "reportState", "args": {"locked": "yes"}}');
      phone.send('not json');
      phone.send({ type: 'hello', name: 'stage', screen: {}, plate: {}, locked: false, fullscreen: false, changedAway: false });
      phone.send({ type: 'invoke', id: 2, operation: 'setControl', args: { on: false } });
    }
    await phone.next((m) => m.type === 'reply' && m.id === 2 && m.error === 'window operation "setControl" not permitted', 'the refusal');
    const seconds = (Date.now() - started) / 1000;
    expect(curl(ports.http, 'GET', '/plates/phone-1/state').body).toBe(before);
    expect(curl(ports.http, 'GET', '/state').status).toBe(200);
    const lines = station.stderr().split('\n').slice(before_lines - 1).filter((line) => line.includes('device socket from'));
    expect(lines.length).toBeLessThanOrEqual(Math.ceil(seconds) + 1);
    phone.send(JSON.stringify({ type: 'screen', screen: {}, pad: 'x'.repeat(300 * 1024) }));
    expect((await phone.closing()).code).toBe(1009);

    // 64 devices at most: the 65th is told why.
    for (let i = 1; i < 64; ++i) {
      const { device: another } = await joined(ports.http, code);
      another.close();
    }
    const late = device(Device.join(ports.http, code));
    late.hello();
    const closed = await late.closing();
    expect(closed).toEqual({ code: 4409, reason: 'This set has 64 devices: remove one on the hub first' });
  }, 180_000);

  it("logs a device's changes in the shot log with its screen, valid against the schema, and saves its still by digest", async () => {
    const records = mkdtempSync(join(keyFolder, 'records-'));
    const { ports } = await hub(privateEnv(), ['--record-dir', records]);
    const { device: phone } = await joined(ports.http, newCode(ports.http));
    const drawn = { name: 'pattern1-add-on-green', plate: {}, width: 1170, height: 2532, ratio: 3, mmPerDevicePx: 71.5 / 1170,
      confirmed: false, record: true, markers: [], chart: null };
    const drawnId = phone.invoke('reportDrawn', { drawn });
    await phone.next((m) => m.type === 'reply' && m.id === drawnId, 'the answer to reportDrawn');
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
    phone.invoke('reportStill', { png });
    const text = () => readdirSync(records).filter((name) => name.endsWith('.jsonl')).map((name) => readFileSync(join(records, name), 'utf8')).join('');
    type Line = { version: number; still?: string; monitor: { widthPx: number }; device?: { name: string; hub: string; screen: { devicePixels: { width: number }; mmSource: string } } };
    const withStill = await waitFor(() => text().split('\n').filter(Boolean).map((line) => JSON.parse(line) as Line).find((line) => line.still), 'a line naming the still');
    expect(withStill.version).toBe(2);
    expect(withStill.device).toMatchObject({ name: 'phone-1', hub: 'stage', screen: { devicePixels: { width: 1170 }, mmSource: 'model' } });
    expect(withStill.monitor.widthPx).toBe(1170);
    expect(existsSync(join(records, withStill.still ?? ''))).toBe(true);
    const checker = resolve(import.meta.dirname, '../harness/check_lines.py');
    const schema = resolve(import.meta.dirname, '../../build/generated/shot-line.schema.json');
    const checked = JSON.parse(execFileSync('/usr/bin/python3', [checker, schema], { input: text() }).toString('utf8')) as { lines: number; problems: string[] };
    expect(checked.problems).toEqual([]);
    expect(checked.lines).toBeGreaterThan(0);
  }, 120_000);
});
