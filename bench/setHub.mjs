// What the joined-device benches share: a real program as a hub on a display of its own,
// joined Chromium pages as phones, frames seen in X windows (bench/damage.c), OSC datagrams,
// the machine's load while a bench runs, and the figures written under build/bench/.
import { execFileSync, spawn } from 'node:child_process';
import { createSocket } from 'node:dgram';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { runnerImport } from 'vite';

const { module: program } = await runnerImport('./e2e/program/harness/program.ts');
export { program };

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
/** CLOCK_MONOTONIC milliseconds, as bench/damage.c prints them. */
export const monotonic = () => Number(process.hrtime.bigint()) / 1e6;
/** Milliseconds since the epoch, as a page's performance.timeOrigin + performance.now() counts them. */
export const epoch = () => performance.timeOrigin + performance.now();

const cleanups = [];
/** Runs `stop` when the bench ends, however it ends. */
export function atExit(stop) {
  cleanups.push(stop);
}
const stopAll = () => cleanups.splice(0).reverse().forEach((stop) => {
  try {
    stop();
  } catch {
    // already gone
  }
});
process.on('exit', stopAll);
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(130));

const key = '0123456789abcdef'.repeat(4);
const keyFolder = mkdtempSync(join(tmpdir(), 'quillora-bench-set-'));
const keyFile = join(keyFolder, 'key');
writeFileSync(keyFile, `${key}\n`, { mode: 0o600 });
atExit(() => rmSync(keyFolder, { recursive: true, force: true }));

async function freePort() {
  const server = createServer();
  const port = await new Promise((done) => server.listen(0, '127.0.0.1', () => done(server.address().port)));
  await new Promise((done) => server.close(done));
  return port;
}

/** `curl`-free keyed HTTP to a hub. */
export async function keyed(hub, method, path, body) {
  const response = await fetch(`http://127.0.0.1:${hub.ports.http}${path}`, {
    method,
    headers: { Authorization: `Bearer ${key}`, ...(body ? { 'Content-Type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  return { status: response.status, body: await response.json().catch(() => null) };
}

/** A private Xvfb + openbox display of this size, stopped when the bench ends. */
export async function startDisplay(width, height) {
  const display = await program.startDisplay(width, height);
  atExit(() => display.stop());
  return display;
}

/**
 * A station with set control on a private display of its own (1280 × 720, so nothing else
 * draws over its window), named "stage", once its window is up and HTTP answers.
 * `command` wraps the program's start (e.g. ['taskset', '-c', '0,1']).
 */
export async function startHub({ command = [], extraArgs = [] } = {}) {
  const display = await startDisplay(1280, 720);
  const ports = { osc: await freePort(), http: await freePort() };
  const args = ['--control', '--name', 'stage', '--layout', 'pattern3', '--osc-port', String(ports.osc), '--http-port', String(ports.http),
    '--control-key-file', keyFile, ...extraArgs];
  const env = program.privateEnv(display.env);
  const child = command.length > 0
    ? spawn(command[0], [...command.slice(1), program.programPath, ...args], { env, stdio: ['ignore', 'ignore', 'pipe'] })
    : spawn(program.programPath, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => (stderr = (stderr + chunk).slice(-20_000)));
  atExit(() => child.kill('SIGKILL'));
  const window = await program.waitFor(() => program.findWindow('Quillora', display.env), 'the hub\'s window', 60_000);
  const hub = { env: display.env, ports, pid: child.pid, window, stderr: () => stderr };
  const deadline = Date.now() + 60_000;
  for (;;) {
    try {
      if ((await keyed(hub, 'GET', '/state')).status === 200) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`the hub never answered over HTTP: ${stderr}`);
    await sleep(100);
  }
  await sleep(2000); // the page painted and settled
  return {
    ...hub,
    stop() {
      child.kill('SIGTERM');
      display.stop();
    },
  };
}

/** A new join code of the hub. */
export async function joinCode(hub) {
  const answer = await keyed(hub, 'POST', '/join/new');
  if (answer.status !== 200) throw new Error(`POST /join/new answered ${answer.status}`);
  return answer.body.join.code;
}

/**
 * The frames that reach X window `id` (bench/damage.c): `frames` fills with the monotonic
 * time of each frame's first damage.
 */
export function watchFrames(damageProgram, id, env) {
  const frames = [];
  const watcher = spawn(damageProgram, [id], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  atExit(() => watcher.kill('SIGTERM'));
  let rest = '';
  watcher.stdout.setEncoding('utf8').on('data', (chunk) => {
    const lines = (rest + chunk).split('\n');
    rest = lines.pop();
    for (const line of lines) frames.push(Number(line.split(' ')[0]));
  });
  return { frames, stop: () => watcher.kill('SIGTERM') };
}

/** The first frame after `start` in each watched window, or undefined where none came yet. */
export const firstAfter = (watched, start) => watched.map((w) => w.frames.find((time) => time > start));

/** Waits until none of `watched` has drawn for `quietMs` (at most 10 s). */
export async function settled(watched, quietMs = 700) {
  const start = monotonic();
  for (;;) {
    const last = Math.max(0, ...watched.map((w) => w.frames.at(-1) ?? 0));
    if (monotonic() - last >= quietMs || monotonic() - start > 10_000) return;
    await sleep(50);
  }
}

const pad = (text) => {
  const bytes = Buffer.from(text);
  return Buffer.concat([bytes, Buffer.alloc(4 - (bytes.length % 4))]);
};
/** One OSC message with a string argument, byte for byte what liblo's oscsend sends. */
export const oscString = (address, text) => Buffer.concat([pad(address), pad(',s'), pad(text)]);

export async function oscSender() {
  const socket = createSocket('udp4');
  await new Promise((done) => socket.bind(0, '127.0.0.1', done));
  atExit(() => socket.close());
  return (hub, message) => socket.send(message, hub.ports.osc, '127.0.0.1');
}

/** The X windows of Chromium visible on a display. */
export function chromiumWindows(env) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'Chromium'], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/**
 * Debian's Chromium with a window on the display of `env` (the flags of the browser tests), so
 * that each page's frames reach an X window as the program's do.
 */
export async function launchPhones(env, command = []) {
  const options = {
    executablePath: '/usr/bin/chromium',
    headless: false,
    env,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-features=Translate',
      // Windows side by side on the display must each keep drawing.
      '--disable-backgrounding-occluded-windows', '--disable-renderer-backgrounding', '--disable-background-timer-throttling'],
  };
  // Under taskset, Chromium's own process is the wrapper's child: playwright still drives it over its pipe.
  if (command.length > 0) {
    const wrapper = join(keyFolder, 'chromium');
    writeFileSync(wrapper, `#!/bin/sh\nexec ${command.join(' ')} /usr/bin/chromium "$@"\n`, { mode: 0o755 });
    options.executablePath = wrapper;
  }
  const browser = await chromium.launch(options);
  atExit(() => browser.close().catch(() => undefined));
  return browser;
}

const iPhone = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1';

/**
 * In the page, before its own scripts: each message from the hub is stamped as it arrives
 * (before the page's handler), once the handler has run, at the next animation frame, and
 * after that frame (a task queued from its callback runs once the frame is painted).
 */
const pageStamps = `(() => {
  const now = () => performance.timeOrigin + performance.now();
  const stamps = (window.__stamps = []);
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        const background = /"backgroundColor":"(#[0-9a-f]{6})"/.exec(String(event.data))?.[1];
        if (!background) return;
        const stamp = { background, arrived: now() };
        stamps.push(stamp);
        setTimeout(() => (stamp.handled = now()), 0);
        requestAnimationFrame(() => {
          stamp.frame = now();
          setTimeout(() => (stamp.painted = now()), 0);
        });
      });
    }
  };
})();`;

/**
 * A phone (390 × 844 CSS pixels at device-pixel ratio 3, touch, an iPhone's user agent) joined
 * to `hub` with `code` under the name the hub picks, reaching it at `port` (the hub's HTTP port,
 * or a relay's); its window's id is found as the one that was not there before, and moved to
 * `at` on its display.
 */
export async function joinPhone(browser, hub, code, env, { at = { x: 0, y: 0 }, port = hub.ports.http } = {}) {
  const before = new Set(chromiumWindows(env));
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true, userAgent: iPhone });
  const page = await context.newPage();
  const window = await program.waitFor(() => chromiumWindows(env).find((id) => !before.has(id)), 'the phone\'s window', 30_000);
  execFileSync('xdotool', ['windowmove', window, String(at.x), String(at.y)], { env });
  await page.addInitScript(pageStamps);
  await page.goto(`http://127.0.0.1:${port}/join/${code}`, { waitUntil: 'load' });
  await page.getByTestId('join-name-next').click();
  await page.getByTestId('join-skip').click();
  await page.waitForFunction(() => document.documentElement.dataset.deviceLink === 'online');
  return { context, page, window };
}

/**
 * A relay on 127.0.0.1 to the hub's HTTP port whose connections reach the hub from loopback
 * address 127.0.0.<2 + index>: the hub takes at most 16 connections from one address, and on a
 * set each phone has an address of its own. The hub takes Host and Origin only with its own
 * port, so the relay's port is written as the hub's in what the page sends (the same number of
 * digits: nothing moves; a page's socket frames are masked, so only headers can match).
 * Resolves with its port.
 */
export async function relay(hub, index) {
  const localAddress = `127.0.${Math.floor((index + 2) / 256)}.${(index + 2) % 256}`;
  let relayed = '';
  const hubs = `127.0.0.1:${hub.ports.http}`;
  const server = createServer((inbound) => {
    const outbound = connect({ host: '127.0.0.1', port: hub.ports.http, localAddress });
    for (const [from, to] of [[inbound, outbound], [outbound, inbound]]) {
      from.setNoDelay(true);
      from.on('data', (chunk) => to.write(from === inbound ? Buffer.from(chunk.toString('latin1').replaceAll(relayed, hubs), 'latin1') : chunk));
      from.on('error', () => to.destroy());
      from.on('close', () => to.destroy());
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  atExit(() => server.close());
  const port = server.address().port;
  relayed = `127.0.0.1:${port}`;
  if (relayed.length !== hubs.length) throw new Error(`relay port ${port} and hub port ${hub.ports.http} differ in length`);
  return { port, close: () => server.close() };
}

/** The page's stamps for the change to `background` sent at epoch time `sent`, as offsets from it. */
export async function pageTimes(page, background, sent) {
  const stamp = await page.evaluate((colour) => window.__stamps.filter((s) => s.background === colour).at(-1), background);
  if (!stamp || stamp.arrived < sent) return undefined;
  return Object.fromEntries(['arrived', 'handled', 'frame', 'painted'].map((name) => [name, stamp[name] - sent]));
}

/** Median, p95, min and max of the numbers among `values`, and how many there were. */
export function stats(values) {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: at(0.5), p95: at(0.95), min: sorted[0], max: sorted.at(-1), trials: sorted.length, lost: values.length - sorted.length };
}

const fixed = (value, width = 8) => (value === undefined ? '-' : value.toFixed(1)).padStart(width);
export const tableHead = (label, width = 36) =>
  `${label.padEnd(width)} ${'median'.padStart(8)} ${'p95'.padStart(8)} ${'min-max'.padStart(15)} ${'trials'.padStart(6)}`;
export const tableRow = (label, s, width = 36) =>
  `${label.padEnd(width)} ${fixed(s.median)} ${fixed(s.p95)} ${`${fixed(s.min, 0)}-${fixed(s.max, 0)}`.padStart(15)} ${String(s.trials).padStart(6)}${s.lost ? ` (${s.lost} lost)` : ''}`;

/** Idle and total ticks of all cores ("cpu") and of each core ("cpu0", ...), from /proc/stat. */
function busyTicks() {
  const ticks = {};
  for (const line of readFileSync('/proc/stat', 'utf8').split('\n').filter((l) => l.startsWith('cpu'))) {
    const [name, ...fields] = line.trim().split(/\s+/);
    const values = fields.map(Number);
    ticks[name] = { idle: values[3] + values[4], total: values.reduce((a, b) => a + b, 0) };
  }
  return ticks;
}

/**
 * The machine's load: load averages now, and since `since` the share of all cores busy and of
 * cores 0 and 1 (where the two-core runs are held), whoever kept them busy.
 */
export function machineLoad(since) {
  const now = busyTicks();
  const share = (names) => {
    if (!since) return undefined;
    const idle = names.reduce((sum, name) => sum + now[name].idle - since[name].idle, 0);
    const total = names.reduce((sum, name) => sum + now[name].total - since[name].total, 0);
    return Number((1 - idle / total).toFixed(2));
  };
  return { cores: cpus().length, loadavg: loadavg().map((l) => Number(l.toFixed(2))), busyShare: share(['cpu']),
    busyShareCores01: share(['cpu0', 'cpu1']), ticks: now };
}
export const loadLine = (load) =>
  `${load.cores} cores, load average ${load.loadavg.join(' ')}` +
  (load.busyShare === undefined ? '' : `, busy meanwhile: ${Math.round(load.busyShare * 100)} % of all cores, ${Math.round(load.busyShareCores01 * 100)} % of cores 0-1`);

/** Writes the bench's figures to build/bench/<name>.json and says where. */
export function writeFigures(name, figures) {
  mkdirSync('build/bench', { recursive: true });
  const file = `build/bench/${name}.json`;
  writeFileSync(file, `${JSON.stringify(figures, null, 2)}\n`);
  console.log(`figures: ${file}`);
}
