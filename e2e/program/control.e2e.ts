import { execFileSync, spawnSync } from 'node:child_process';
import { createSocket, type Socket } from 'node:dgram';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { hex } from '../harness/browser';
import {
  clientGeometry,
  findWindow,
  grabScreen,
  privateEnv,
  startProgram,
  waitFor,
  windowState,
  type Running,
} from './harness/program';

// Set control in the real program, driven by liblo's oscsend and curl over loopback.

const key = '0123456789abcdef'.repeat(4);
const keyFolder = mkdtempSync(join(tmpdir(), 'quillora-control-'));
const keyFile = join(keyFolder, 'set.key');
writeFileSync(keyFile, `${key}\n`, { mode: 0o600 });

const running: Running[] = [];
const held: (Server | Socket)[] = [];
afterEach(() => {
  running.splice(0).forEach((program) => program.child.exitCode === null && program.child.kill('SIGKILL'));
  held.splice(0).forEach((socket) => socket.close());
});
afterAll(() => rmSync(keyFolder, { recursive: true, force: true }));

/** Two ports no one listens on now: one for OSC (UDP), one for HTTP (TCP). */
async function freePorts(): Promise<{ osc: number; http: number }> {
  const udp = createSocket('udp4');
  const osc = await new Promise<number>((done) => udp.bind(0, '127.0.0.1', () => done(udp.address().port)));
  udp.close();
  const tcp = createServer();
  const http = await new Promise<number>((done) => tcp.listen(0, '127.0.0.1', () => done((tcp.address() as { port: number }).port)));
  tcp.close();
  return { osc, http };
}

function start(args: string[], env = privateEnv()): Running {
  const program = startProgram(env, args);
  running.push(program);
  return program;
}

function oscsend(port: number, address: string, types = '', ...values: string[]) {
  execFileSync('oscsend', ['127.0.0.1', String(port), address, ...(types ? [types, ...values] : [])]);
}

/** curl's answer: the status and the body. */
function curl(port: number, method: string, path: string, options: { body?: string; headers?: string[] } = {}) {
  const headers = options.headers ?? [`Authorization: Bearer ${key}`];
  const args = ['-s', '-X', method, ...headers.flatMap((h) => ['-H', h]), '-w', '\n%{http_code}', `http://127.0.0.1:${port}${path}`];
  if (options.body !== undefined) args.push('-H', 'Content-Type: application/json', '--data-binary', options.body);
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

    const plate = start(['--control', '--name', 'stage', '--layout', 'pattern3', ...portArgs]);
    await showing('#009933');
    oscsend(ports.osc, '/quillora/background', 's', '#0047bb');
    await showing('#0047bb');
    // The port is the program's alone: its web processes do not inherit the socket.
    const holders = execFileSync('ss', ['-H', '-ulpn', `sport = :${ports.osc}`], { encoding: 'utf8' });
    expect(holders.match(/pid=\d+/g)).toEqual([`pid=${plate.child.pid}`]);

    expect(curl(ports.http, 'PATCH', '/state', { body: '{"lock":true}' }).status).toBe(200);
    const id = await waitFor(() => findWindow('Quillora'), 'the window');
    await waitFor(() => (windowState(id).includes('_NET_WM_STATE_FULLSCREEN') ? true : undefined), 'fullscreen on lock');
    oscsend(ports.osc, '/quillora/stage/background', 's', '#ff0000');
    await showing('#ff0000');
    const state = JSON.parse(curl(ports.http, 'GET', '/state').body) as Record<string, unknown>;
    expect(state).toMatchObject({ background: '#ff0000', lock: true, fullscreen: true });
    expect(plate.stderr()).not.toContain(key);
  }, 90_000);

  it('a port in use: one line for that server, and the plate runs without it', async () => {
    const ports = await freePorts();
    const udp = createSocket('udp4');
    await new Promise<void>((done) => udp.bind(ports.osc, () => done()));
    const tcp = createServer();
    await new Promise<void>((done) => tcp.listen(ports.http, () => done()));
    held.push(udp, tcp);

    const plate = start(['--control', '--osc-port', String(ports.osc), '--http-port', String(ports.http), '--control-key-file', keyFile]);
    await showing('#009933');
    await waitFor(() => (plate.stderr().split('runs without').length === 3 ? true : undefined), 'two lines on stderr');
    const lines = plate.stderr().split('\n');
    expect(lines.filter((line) => line.includes(`OSC port ${ports.osc} cannot be used`))).toHaveLength(1);
    expect(lines.filter((line) => line.includes(`HTTP port ${ports.http} cannot be used`))).toHaveLength(1);
    expect(lines.filter((line) => line.includes('runs without'))).toHaveLength(2);
    expect(plate.child.exitCode).toBeNull();
  });
});
