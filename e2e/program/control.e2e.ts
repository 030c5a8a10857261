import { execFileSync, spawnSync } from 'node:child_process';
import { createSocket, type Socket } from 'node:dgram';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect, createServer, type Server, type Socket as TcpSocket } from 'node:net';
import { networkInterfaces, tmpdir } from 'node:os';
import { join } from 'node:path';
import osc, { type OscMessage } from 'osc';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { hex } from '../harness/browser';
import { detectTags } from '../harness/detectors';
import { freePorts } from './harness/ports';
import {
  clientGeometry,
  findWindow,
  grabScreen,
  privateEnv,
  startDisplay,
  startProgram,
  waitFor,
  windowState,
  type PrivateDisplay,
  type Running,
} from './harness/program';

// Set control in the real program, driven by liblo's oscsend, osc.js and curl over loopback.

const key = '0123456789abcdef'.repeat(4);
const keyFolder = mkdtempSync(join(tmpdir(), 'quillora-control-'));
const keyFile = join(keyFolder, 'set.key');
writeFileSync(keyFile, `${key}\n`, { mode: 0o600 });

const running: Running[] = [];
const held: (Server | Socket)[] = [];
const displays: PrivateDisplay[] = [];
afterEach(async () => {
  const stopping = running.splice(0);
  stopping.forEach((program) => program.child.exitCode === null && program.child.kill('SIGKILL'));
  // The next test looks for its window by name: this one's must be gone first.
  await Promise.all(stopping.map((program) => program.exit));
  held.splice(0).forEach((socket) => socket.close());
  displays.splice(0).forEach((display) => display.stop());
});
afterAll(() => rmSync(keyFolder, { recursive: true, force: true }));

function start(args: string[], env = privateEnv()): Running {
  const program = startProgram(env, args);
  running.push(program);
  return program;
}

function oscsend(port: number, address: string, types = '', ...values: string[]) {
  execFileSync('oscsend', ['127.0.0.1', String(port), address, ...(types ? [types, ...values] : [])]);
}

/** One OSC message framed for a stream (OSC 1.0 over TCP): its length, then its bytes. */
function oscFrame(message: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(message.length);
  return Buffer.concat([length, message]);
}

/** Sends `bytes` over TCP from `from` and resolves once the station has closed the connection. */
function tcpUntilClosed(port: number, from: string, bytes: Buffer): Promise<void> {
  return new Promise((done, failed) => {
    const socket = connect({ port, host: '127.0.0.1', localAddress: from }, () => socket.write(bytes));
    socket.on('error', (error: NodeJS.ErrnoException) => (error.code === 'ECONNRESET' ? undefined : failed(error)));
    socket.on('close', () => done());
    socket.resume();
  });
}

/** This computer's own IPv4 address on its network: the sender of what it sends to a multicast group. */
function ownAddress(): string {
  const found = Object.values(networkInterfaces())
    .flat()
    .find((entry) => entry?.family === 'IPv4' && !entry.internal);
  if (!found) throw new Error('no network address: multicast leaves by the default route');
  return found.address;
}

/** One OSC message: an address and string arguments (OSC 1.0, 4-byte aligned). */
function oscMessage(address: string, ...texts: string[]): Buffer {
  const padded = (text: string) => {
    const bytes = Buffer.from(text, 'utf8');
    return Buffer.concat([bytes, Buffer.alloc(4 - (bytes.length % 4))]);
  };
  return Buffer.concat([padded(address), padded(',' + 's'.repeat(texts.length)), ...texts.map(padded)]);
}

/** The address and first argument (string, int32 or float) of one OSC message. */
function readOsc(packet: Buffer): [string, string | number] {
  const text = (at: number) => {
    const end = packet.indexOf(0, at);
    return { value: packet.toString('utf8', at, end), next: (end + 4) & ~3 };
  };
  const address = text(0);
  const types = text(address.next);
  const at = types.next;
  const kind = types.value[1];
  const value = kind === 's' ? text(at).value : kind === 'i' ? packet.readInt32BE(at) : packet.readFloatBE(at);
  return [address.value, value];
}

/** A UDP socket of the test's own on loopback, bound to `address`. */
async function udpFrom(address = '127.0.0.1'): Promise<Socket> {
  const socket = createSocket('udp4');
  held.push(socket);
  await new Promise<void>((done) => socket.bind(0, address, () => done()));
  return socket;
}

/** curl's answer: the status and the body (a body goes as JSON unless `type` says otherwise). */
function curl(port: number, method: string, path: string, options: { body?: string; headers?: string[]; type?: string; host?: string } = {}) {
  const headers = options.headers ?? [`Authorization: Bearer ${key}`];
  const url = `http://${options.host ?? '127.0.0.1'}:${port}${path}`;
  const args = ['-s', '--max-time', '5', '-X', method, ...headers.flatMap((h) => ['-H', h]), '-w', '\n%{http_code}', url];
  if (options.body !== undefined) args.push('-H', `Content-Type: ${options.type ?? 'application/json'}`, '--data-binary', options.body);
  const result = spawnSync('curl', args, { encoding: 'utf8' });
  const lines = result.stdout.split('\n');
  return { exit: result.status, status: Number(lines.pop()), body: lines.join('\n') };
}

/** The plate's colour a tenth of the way into the window, clear of pattern3's markers. */
function backgroundColour(env = process.env): string | undefined {
  const id = findWindow('Quillora', env);
  if (id === undefined) return undefined;
  const area = clientGeometry(id, env);
  return hex(grabScreen(env).at(Math.round(area.x + area.width / 10), Math.round(area.y + area.height / 10)));
}

const showing = (colour: string, env = process.env) =>
  waitFor(() => (backgroundColour(env) === colour ? true : undefined), `the window to show ${colour}`);

describe('set control in the real program', () => {
  it('listens only with --control; then OSC and HTTP change the window, locked too', async () => {
    const ports = await freePorts();
    const portArgs = ['--osc-port', String(ports.osc), '--http-port', String(ports.http), '--control-key-file', keyFile];
    const quiet = start(['--layout', 'pattern3', ...portArgs]);
    await showing('#009933');
    expect(curl(ports.http, 'GET', '/state').exit).toBe(7); // could not connect
    const sockets = execFileSync('ss', ['-H', '-tulpn'], { encoding: 'utf8' });
    expect(sockets).not.toContain(`pid=${quiet.child.pid},`);
    quiet.child.kill('SIGTERM');
    await quiet.exit;

    const station = start(['--control', '--name', 'stage', '--layout', 'pattern3', ...portArgs]);
    await showing('#009933');
    oscsend(ports.osc, '/quillora/background', 's', '#0047bb');
    await showing('#0047bb');
    // The port is the program's alone: its web processes do not inherit the socket.
    const holders = execFileSync('ss', ['-H', '-ulpn', `sport = :${ports.osc}`], { encoding: 'utf8' });
    expect(holders.match(/pid=\d+/g)).toEqual([`pid=${station.child.pid}`]);

    expect(curl(ports.http, 'PATCH', '/state', { body: '{"lock":true}' }).status).toBe(200);
    const id = await waitFor(() => findWindow('Quillora'), 'the window');
    await waitFor(() => (windowState(id).includes('_NET_WM_STATE_FULLSCREEN') ? true : undefined), 'fullscreen on lock');
    oscsend(ports.osc, '/quillora/stage/background', 's', '#ff0000');
    await showing('#ff0000');
    const state = JSON.parse(curl(ports.http, 'GET', '/state').body) as Record<string, unknown>;
    expect(state).toMatchObject({ background: '#ff0000', lock: true, fullscreen: true });
    expect(station.stderr()).not.toContain(key);
  }, 90_000);

  it("serves what the screen shows, as the shot log describes it, at GET /drawn with the key only", async () => {
    const ports = await freePorts();
    start(['--control', '--glyph', 'tag', '--http-port', String(ports.http), '--osc-port', String(ports.osc), '--control-key-file', keyFile]);
    await showing('#009933');
    type Drawn = { plate: { iconName: string }; markers: { tagId?: number; centreMm: number[] }[]; monitor: { widthPx: number } };
    const drawn = await waitFor(() => {
      const answer = curl(ports.http, 'GET', '/drawn');
      return answer.status === 200 ? (JSON.parse(answer.body) as Drawn) : undefined;
    }, 'a description');
    expect(drawn.plate.iconName).toBe('tag');
    expect(drawn.monitor.widthPx).toBe(1920);
    expect(drawn.markers.map((m) => m.tagId)).toEqual([0, 1, 2, 3]);
    expect(drawn.markers[0].centreMm).toHaveLength(2);
    expect(curl(ports.http, 'GET', '/drawn', { headers: [] }).status).toBe(401);

    // A change the page has not drawn yet is never described as drawn.
    expect(curl(ports.http, 'PATCH', '/state', { body: '{"marker-type":"square"}' }).status).toBe(200);
    await waitFor(() => {
      const answer = curl(ports.http, 'GET', '/drawn');
      return answer.status === 200 && (JSON.parse(answer.body) as Drawn).plate.iconName === 'square' ? true : undefined;
    }, 'the square plate described');
  }, 90_000);

  it('moves the markers by --marker-inset, then OSC and HTTP, where GET /drawn, the shot log and the screen put them', async () => {
    const ports = await freePorts();
    const records = mkdtempSync(join(tmpdir(), 'quillora-inset-'));
    try {
      start(['--control', '--lock', '--glyph', 'tag', '--marker-inset', '5', '--record-dir', records, '--osc-port', String(ports.osc),
        '--http-port', String(ports.http), '--control-key-file', keyFile]);
      type Described = { plate: { markerInset: string | null }; view: { widthPx: number }; markers: { tagId: number; centrePx: number[] }[] };
      const tagCentres = (described: Described) => described.markers.map((m) => m.centrePx);
      // The locked plate of 1920 × 1080 with that inset, as GET /drawn, the newest shot-log line and the tags found on the screen give it.
      const placed = async (inset: string) => {
        const drawn = await waitFor(() => {
          const answer = curl(ports.http, 'GET', '/drawn');
          const described = answer.status === 200 ? (JSON.parse(answer.body) as Described) : undefined;
          return described?.plate.markerInset === inset && described.view.widthPx === 1920 ? described : undefined;
        }, `the plate with a ${inset} inset described`);
        const logged = await waitFor(() => {
          const lines = readdirSync(records).filter((name) => name.endsWith('.jsonl')).flatMap((name) => readFileSync(join(records, name), 'utf8').split('\n').filter(Boolean));
          const last = lines.length > 0 ? (JSON.parse(lines[lines.length - 1]) as Described) : undefined;
          return last?.plate.markerInset === inset ? last : undefined;
        }, `the shot log's line of the ${inset} inset`);
        expect(tagCentres(logged)).toEqual(tagCentres(drawn));
        let found: ReturnType<typeof detectTags> = [];
        await waitFor(() => {
          const before = JSON.stringify(found);
          found = detectTags(grabScreen());
          return found.length === 4 && JSON.stringify(found) === before ? true : undefined;
        }, `four tags at rest with the ${inset} inset`);
        for (const tag of found) {
          const [x, y] = drawn.markers.find((marker) => marker.tagId === tag.id)!.centrePx;
          const middle = [0, 1].map((axis) => tag.corners.reduce((sum, corner) => sum + corner[axis], 0) / 4);
          expect(Math.hypot(middle[0] - x, middle[1] - y), `tag ${tag.id}`).toBeLessThanOrEqual(0.5);
        }
        return tagCentres(drawn);
      };
      // 5 % of 1080 is 54 to the edge of the 50-pixel tags, 79 to their centres.
      expect(await placed('5%')).toEqual([[79, 79], [1841, 79], [79, 1001], [1841, 1001]]);
      // 12 mm at 96 pixels per inch is 45.4 pixels: the tags' corners on 45, their centres on 70.
      oscsend(ports.osc, '/quillora/marker-inset', 's', '12mm');
      expect(await placed('12mm')).toEqual([[70, 70], [1850, 70], [70, 1010], [1850, 1010]]);
      expect(curl(ports.http, 'PATCH', '/state', { body: '{"marker-inset": 10}' }).status).toBe(200);
      expect(await placed('10%')).toEqual([[133, 133], [1787, 133], [133, 947], [1787, 947]]);
      expect(JSON.parse(curl(ports.http, 'GET', '/state').body)['marker-inset']).toBe('10%');
      const refused = curl(ports.http, 'PATCH', '/state', { body: '{"marker-inset": "30%"}' });
      expect([refused.status, refused.body]).toEqual([400, expect.stringContaining('marker-inset')]);
    } finally {
      rmSync(records, { recursive: true, force: true });
    }
  }, 90_000);

  it('OSC over TCP on the same port: oscsend changes the window; strangers and oversized frames are closed', async () => {
    const ports = await freePorts();
    const station = start(['--control', '--layout', 'pattern3', '--control-from', '127.0.0.1/32', '--osc-port', String(ports.osc),
      '--http-port', String(ports.http), '--control-key-file', keyFile]);
    await showing('#009933');
    execFileSync('oscsend', [`osc.tcp://127.0.0.1:${ports.osc}`, '/quillora/background', 's', '#0047bb']);
    await showing('#0047bb');

    const before = curl(ports.http, 'GET', '/state').body;
    const red = oscFrame(oscMessage('/quillora/background', '#ff0000'));
    await tcpUntilClosed(ports.osc, '127.0.0.2', red);
    const oversized = oscFrame(oscMessage('/quillora/background', '#'.repeat(70_000)));
    await tcpUntilClosed(ports.osc, '127.0.0.1', Buffer.concat([oversized, red]));
    execFileSync('oscsend', [`osc.tcp://127.0.0.1:${ports.osc}`, '/quillora/marker-type', 's', 'square']);
    await waitFor(() => (JSON.parse(curl(ports.http, 'GET', '/state').body)['marker-type'] === 'square' ? true : undefined), 'the square');
    expect({ ...JSON.parse(curl(ports.http, 'GET', '/state').body), 'marker-type': undefined })
      .toEqual({ ...JSON.parse(before), 'marker-type': undefined });
    expect(backgroundColour()).toBe('#0047bb');
    // Naming networks leaves this computer out, and the line says so.
    expect(station.stderr()).toContain(
      'control: refused OSC over TCP from 127.0.0.2: this computer is not in --control-from (name 127.0.0.1 or ::1 there to let it send)',
    );
  }, 90_000);

  it('osc.js over TCP, which frames with SLIP: its messages change the window and the state comes back to it', async () => {
    const ports = await freePorts();
    const station = start(['--control', '--name', 'stage', '--layout', 'pattern3', '--osc-port', String(ports.osc),
      '--http-port', String(ports.http), '--control-key-file', keyFile]);
    await showing('#009933');
    const peer = new osc.TCPSocketPort({ address: '127.0.0.1', port: ports.osc, metadata: true });
    const heard: OscMessage[] = [];
    const errors: Error[] = [];
    peer.on('message', (message) => heard.push(message));
    peer.on('error', (error) => errors.push(error));
    const ready = new Promise<void>((done) => peer.on('ready', done));
    peer.open();
    try {
      await ready;
      peer.send({ address: '/quillora/background', args: [{ type: 's', value: '#0047bb' }] });
      await showing('#0047bb');
      // A size whose float bytes are 42 c0 db 00: SLIP's END and ESC, escaped both ways.
      const size = Buffer.from([0x42, 0xc0, 0xdb, 0x00]).readFloatBE(0);
      peer.send({ address: '/quillora/stage/subscribe', args: [] });
      peer.send({ address: '/quillora/marker-size', args: [{ type: 'f', value: size }] });
      const heardValue = (address: string, value: string | number) =>
        heard.some((message) => message.address === address && message.args[0]?.value === value) ? true : undefined;
      await waitFor(() => heardValue('/quillora/stage/background', '#0047bb'), 'the state, read by osc.js');
      await waitFor(() => heardValue('/quillora/stage/marker-size', size), 'the new size, read by osc.js');
      expect(JSON.parse(curl(ports.http, 'GET', '/state').body)['marker-size']).toBe(size);
      expect(errors).toEqual([]);
      expect(station.stderr()).not.toContain('refused');
    } finally {
      peer.close();
    }
  }, 90_000);

  it('a flood of unfinished requests up to the descriptor limit: keyed requests still answer on both families, OSC over TCP too', async () => {
    const ports = await freePorts();
    const station = start(['--control', '--no-record', '--layout', 'pattern3', '--osc-port', String(ports.osc), '--http-port', String(ports.http),
      '--control-key-file', keyFile]);
    await showing('#009933');
    await waitFor(() => (curl(ports.http, 'GET', '/state').status === 200 ? true : undefined), 'HTTP control');
    const pid = station.child.pid!;
    const open = () => readdirSync(`/proc/${pid}/fd`).length;
    const cpuSeconds = () => {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      return (Number(fields[11]) + Number(fields[12])) / 100;
    };
    // A few descriptors to spare, far fewer than the servers' caps and than the station keeps
    // for itself.
    const limit = open() + 24;
    execFileSync('prlimit', ['--pid', String(pid), `--nofile=${limit}:${limit}`]);

    // Each begins a request, needing no key, and never finishes it.
    const flood: TcpSocket[] = [];
    const closed = new Set<TcpSocket>();
    for (let i = 0; i < 60; i += 1) {
      const v6 = i % 5 === 4;
      const socket = connect({ port: ports.http, host: v6 ? '::1' : '127.0.0.1', ...(v6 ? {} : { localAddress: `127.0.1.${i}` }) }, () =>
        socket.write('GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n'),
      );
      socket.on('error', () => undefined);
      socket.on('close', () => closed.add(socket));
      socket.resume();
      flood.push(socket);
    }
    // Near its limit the station keeps descriptors for the rest of itself: each new connection
    // only takes an older one's place.
    await waitFor(() => (closed.size >= flood.length - 8 ? true : undefined), 'the station closing what would take its last descriptors');
    expect(open()).toBeLessThanOrEqual(limit - 8);
    // OSC over TCP at the limit: the connection is dealt with, not left to wake the station
    // again and again.
    const before = cpuSeconds();
    const started = Date.now();
    await tcpUntilClosed(ports.osc, '127.0.0.1', Buffer.alloc(0));
    await new Promise((done) => setTimeout(done, 2000));
    const busy = (cpuSeconds() - before) / ((Date.now() - started) / 1000);
    expect(busy).toBeLessThan(0.5);
    // A whole request takes the place of an unfinished one, on either family.
    for (const host of ['127.0.0.1', '[::1]']) {
      await waitFor(() => (curl(ports.http, 'GET', '/state', { host }).status === 200 ? true : undefined), `a keyed request to ${host} at the limit`);
    }

    // The station closes every unfinished request itself; afterwards all is as before.
    await waitFor(() => (closed.size === flood.length ? true : undefined), 'every unfinished request closed by the station', 60_000);
    for (const host of ['127.0.0.1', '[::1]']) expect(curl(ports.http, 'GET', '/state', { host }).status).toBe(200);
    execFileSync('oscsend', [`osc.tcp://127.0.0.1:${ports.osc}`, '/quillora/background', 's', '#0047bb']);
    await showing('#0047bb');
    expect(station.stderr()).not.toContain('Too many open files');
  }, 120_000);

  it('a port in use: one line for that server, and the station runs without it', async () => {
    const ports = await freePorts();
    const udp = createSocket('udp4');
    await new Promise<void>((done) => udp.bind(ports.osc, () => done()));
    const tcp = createServer();
    await new Promise<void>((done) => tcp.listen(ports.http, () => done()));
    held.push(udp, tcp);

    const station = start(['--control', '--osc-port', String(ports.osc), '--http-port', String(ports.http), '--control-key-file', keyFile]);
    await showing('#009933');
    await waitFor(() => (station.stderr().split('runs without').length === 3 ? true : undefined), 'two lines on stderr');
    const lines = station.stderr().split('\n');
    expect(lines.filter((line) => line.includes(`OSC port ${ports.osc} cannot be used: in use by another program`))).toHaveLength(1);
    expect(lines.filter((line) => line.includes(`HTTP port ${ports.http} cannot be used: in use by another program`))).toHaveLength(1);
    expect(station.stderr()).not.toContain('cannot find free port');
    expect(lines.filter((line) => line.includes('runs without'))).toHaveLength(2);
    expect(station.child.exitCode).toBeNull();
  });
});

describe('set control of several stations, and its subscribers', () => {
  it('two stations on two displays: every station hears /quillora/<command>, a name pattern reaches its own', async () => {
    const stations = await Promise.all(
      ['left', 'right'].map(async (name) => {
        const display = await startDisplay(1280, 720);
        displays.push(display);
        const ports = await freePorts();
        start(['--control', '--name', name, '--layout', 'pattern3', '--osc-port', String(ports.osc), '--http-port', String(ports.http)], privateEnv(display.env));
        return { env: display.env, ports };
      }),
    );
    await Promise.all(stations.map(({ env }) => showing('#009933', env)));
    for (const { ports } of stations) oscsend(ports.osc, '/quillora/background', 's', '#0047bb');
    await Promise.all(stations.map(({ env }) => showing('#0047bb', env)));
    for (const { ports } of stations) oscsend(ports.osc, '/quillora/l*/background', 's', '#ff0000');
    await showing('#ff0000', stations[0].env);
    for (const { ports } of stations) oscsend(ports.osc, '/quillora/{right,centre}/background', 's', '#ffffff');
    await showing('#ffffff', stations[1].env);
    expect(backgroundColour(stations[0].env)).toBe('#ff0000');
  }, 90_000);

  it('one packet to the multicast group changes two stations on two displays', async () => {
    const group = '239.255.42.99';
    const shared = await freePorts();
    const stations = await Promise.all(
      ['left', 'right'].map(async (name) => {
        const display = await startDisplay(1280, 720);
        displays.push(display);
        const ports = await freePorts();
        start(['--control', '--name', name, '--layout', 'pattern3', '--control-multicast', group, '--multicast-port', String(shared.osc),
          '--control-from', `${ownAddress()}/32`, '--osc-port', String(ports.osc), '--http-port', String(ports.http)], privateEnv(display.env));
        return display.env;
      }),
    );
    await Promise.all(stations.map((env) => showing('#009933', env)));
    execFileSync('oscsend', [`osc.udp://${group}:${shared.osc}`, '/quillora/background', 's', '#0047bb']);
    await Promise.all(stations.map((env) => showing('#0047bb', env)));
  }, 90_000);

  it('a subscriber gets every change, whoever made it; refusals change nothing and log at most a line a second', async () => {
    const ports = await freePorts();
    const station = start(['--control', '--name', 'stage', '--layout', 'pattern3', '--control-from', '127.0.0.1/32',
      '--osc-port', String(ports.osc), '--http-port', String(ports.http), '--control-key-file', keyFile]);
    await showing('#009933');

    const subscriber = await udpFrom();
    const heard: [string, string | number][] = [];
    subscriber.on('message', (packet) => heard.push(readOsc(packet)));
    subscriber.send(oscMessage('/quillora/stage/subscribe'), ports.osc, '127.0.0.1');
    await waitFor(() => (heard.some(([address]) => address === '/quillora/stage/background') ? true : undefined), 'the state');
    heard.length = 0;
    const backgrounds = () => heard.filter(([address]) => address === '/quillora/stage/background').map(([, value]) => value);

    // A palette name comes back as the colour's one spelling, as does the default black.
    oscsend(ports.osc, '/quillora/background', 's', 'blue');
    await waitFor(() => (backgrounds().length > 0 ? true : undefined), 'the OSC change');
    expect(new Set(backgrounds())).toEqual(new Set(['#0047bb']));
    expect(heard).toContainEqual(['/quillora/stage/marker-colour', '#000000']);
    expect(JSON.parse(curl(ports.http, 'GET', '/state').body)).toMatchObject({ background: '#0047bb', 'marker-colour': '#000000' });
    expect(curl(ports.http, 'PATCH', '/state', { body: '{"marker-type":"square"}' }).status).toBe(200);
    await waitFor(() => (heard.some(([a, v]) => a === '/quillora/stage/marker-type' && v === 'square') ? true : undefined), 'the HTTP change');
    await showing('#0047bb');

    // Refused, each of them, with the state as it was.
    const before = curl(ports.http, 'GET', '/state').body;
    const refusedStart = Date.now();
    const stranger = await udpFrom('127.0.0.2');
    for (let i = 0; i < 20; i += 1) stranger.send(oscMessage('/quillora/background', '#ff0000'), ports.osc, '127.0.0.1');
    const body = '{"background":"#ff0000"}';
    const refusals = [
      curl(ports.http, 'PATCH', '/state', { body, headers: [] }),
      curl(ports.http, 'PATCH', '/state', { body, headers: [`Authorization: Bearer ${'f'.repeat(64)}`] }),
      curl(ports.http, 'PATCH', '/state', { body, headers: [`Authorization: Bearer ${key}`, 'Origin: http://evil.example'] }),
      curl(ports.http, 'PATCH', '/state', { body, headers: [`Authorization: Bearer ${key}`, 'Host: evil.example'] }),
      curl(ports.http, 'PATCH', '/state', { body: '{"background":', headers: [`Authorization: Bearer ${key}`] }),
      curl(ports.http, 'PATCH', '/state', { body: `{"background":"${'#'.repeat(20_000)}"}`, headers: [`Authorization: Bearer ${key}`] }),
      curl(ports.http, 'PATCH', '/state', { body, headers: [`Authorization: Bearer ${key}`], type: 'application/x-www-form-urlencoded' }),
    ];
    expect(refusals.map(({ status }) => status)).toEqual([401, 401, 403, 403, 400, 413, 415]);
    expect(JSON.parse(refusals[6].body).error).toContain('Content-Type: application/json');
    oscsend(ports.osc, '/quillora/background', 'i', '7'); // the wrong type
    await new Promise((done) => setTimeout(done, 300));
    expect(curl(ports.http, 'GET', '/state').body).toBe(before);
    expect(backgroundColour()).toBe('#0047bb');
    expect(backgrounds()).not.toContain('#ff0000');
    const lines = station.stderr().split('\n').filter((line) => line.startsWith('control: '));
    const seconds = Math.ceil((Date.now() - refusedStart) / 1000);
    expect(lines.length).toBeGreaterThan(0);
    expect(lines.length).toBeLessThanOrEqual(seconds + 1);
    expect(station.stderr()).not.toContain(key);
  }, 90_000);

  it('a burst of 10,000 OSC messages: the station keeps up and ends in the last state asked for', async () => {
    const ports = await freePorts();
    start(['--control', '--layout', 'pattern3', '--osc-port', String(ports.osc), '--http-port', String(ports.http), '--control-key-file', keyFile]);
    await showing('#009933');
    const sender = await udpFrom();
    const colours = ['#ff0000', '#ffffff', '#0047bb', '#2e2e2e'];
    for (let i = 0; i < 10_000; i += 1) {
      sender.send(oscMessage('/quillora/background', colours[i % colours.length]), ports.osc, '127.0.0.1');
      if (i % 100 === 99) await new Promise((done) => setImmediate(done));
    }
    // The socket's queue holds the burst and is read empty at each wake: the station ends on
    // the message sent last.
    const last = colours[(10_000 - 1) % colours.length];
    const socketLine = () => {
      const port = ports.osc.toString(16).toUpperCase().padStart(4, '0');
      return readFileSync('/proc/net/udp', 'utf8').split('\n').find((row) => row.includes(`:${port} `))?.trim().split(/\s+/) ?? [];
    };
    await waitFor(() => (JSON.parse(curl(ports.http, 'GET', '/state').body).background === last ? true : undefined), `the plate on ${last}`)
      .catch((error: unknown) => {
        throw new Error(`${String(error)}; datagrams dropped: ${socketLine().at(-1)}`);
      });
    await showing(last);
  }, 90_000);
});
