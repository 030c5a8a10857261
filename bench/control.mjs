// Figures for bench/control.sh. Each station is a program with --control on a private display
// of its own, watched by bench/damage.c; a trial sends one change and waits for the first
// frame after it in every window. The N stations join one multicast group too, and get the
// change either as N datagrams or as one packet to the group. Times are CLOCK_MONOTONIC milliseconds, as damage.c's.
// Usage: node bench/control.mjs DAMAGE_PROGRAM (on a display of tools/with-display.sh).
import { execFileSync, spawn } from 'node:child_process';
import { createSocket } from 'node:dgram';
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { loadavg, networkInterfaces, tmpdir } from 'node:os';
import { join } from 'node:path';
import { runnerImport } from 'vite';
import { processTree } from './processTree.mjs';

const [damageProgram] = process.argv.slice(2);
const trials = Number(process.env.TRIALS ?? 20);
const counts = (process.env.PLATES ?? '1 4 8 16').split(/\s+/).filter(Boolean).map(Number);
const idleSeconds = Number(process.env.IDLE_SECONDS ?? 60);
const { module: program } = await runnerImport('./e2e/program/harness/program.ts');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const monotonic = () => Number(process.hrtime.bigint()) / 1e6;
const key = '0123456789abcdef'.repeat(4);
const keyFile = join(mkdtempSync(join(tmpdir(), 'quillora-bench-')), 'key');
writeFileSync(keyFile, `${key}\n`, { mode: 0o600 });
const colours = ['#0047bb', '#ff0000'];

const pad = (text) => {
  const bytes = Buffer.from(text);
  return Buffer.concat([bytes, Buffer.alloc(4 - (bytes.length % 4))]);
};
const osc = (address, text) => Buffer.concat([pad(address), pad(',s'), pad(text)]);
const oscInt = (address, value) => {
  const number = Buffer.alloc(4);
  number.writeInt32BE(value);
  return Buffer.concat([pad(address), pad(',i'), number]);
};
const framed = (message) => {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(message.length);
  return Buffer.concat([length, message]);
};
const sender = createSocket('udp4');
await new Promise((done) => sender.bind(0, '127.0.0.1', done));
// A packet to the group leaves by the default route, from this computer's network address.
const groupSender = createSocket('udp4');
await new Promise((done) => groupSender.bind(0, done));
const group = '239.255.42.98';
const ownAddress = Object.values(networkInterfaces()).flat().find((entry) => entry?.family === 'IPv4' && !entry.internal)?.address;

let nextPort = 30000 + Math.floor(Math.random() * 20000);
const groupPort = nextPort++;
const groupArgs = ownAddress
  ? ['--control-multicast', group, '--multicast-port', String(groupPort), '--control-from', `127.0.0.1/32,${ownAddress}/32`]
  : [];
const cleanups = [];
process.on('exit', () => cleanups.forEach((cleanup) => cleanup()));

/** A station on a display of its own (or the shared one), with its damage watcher. */
async function station(extraArgs = ['--control'], own = true) {
  const display = own ? await program.startDisplay(1280, 720) : { env: process.env, stop() {} };
  const ports = { osc: nextPort++, http: nextPort++ };
  const args = [...extraArgs, '--osc-port', String(ports.osc), '--http-port', String(ports.http), '--control-key-file', keyFile];
  const running = program.startProgram(program.privateEnv(display.env), ['--layout', 'pattern3', ...args]);
  cleanups.push(() => running.child.kill('SIGKILL'), () => display.stop());
  const id = await program.waitFor(() => program.findWindow('Quillora', display.env), 'the window', 60_000);
  await sleep(3000); // the page painted and settled
  const frames = [];
  const watcher = spawn(damageProgram, [id], { env: display.env, stdio: ['pipe', 'pipe', 'inherit'] });
  cleanups.push(() => watcher.kill('SIGTERM'));
  let rest = '';
  watcher.stdout.setEncoding('utf8').on('data', (chunk) => {
    const lines = (rest + chunk).split('\n');
    rest = lines.pop();
    for (const line of lines) frames.push(Number(line.split(' ')[0]));
  });
  await sleep(500);
  return { env: display.env, ports, id, frames, pid: running.child.pid, stop: () => { watcher.kill('SIGTERM'); running.child.kill('SIGTERM'); display.stop(); } };
}

/** Milliseconds from `send()` until every station's window has a frame after it. */
async function trial(stations, send) {
  const start = monotonic();
  await send();
  for (;;) {
    const seen = stations.map((p) => p.frames.find((time) => time > start));
    if (seen.every((time) => time !== undefined)) return Math.max(...seen) - start;
    if (monotonic() - start > 5000) return NaN;
    await sleep(1);
  }
}

/**
 * Waits until no station's window has drawn for `quietMs`, so that each trial starts from stations
 * at rest: the still each change is followed by included (at most 10 s).
 */
async function settled(stations, quietMs = 700) {
  const start = monotonic();
  for (;;) {
    const last = Math.max(0, ...stations.map((p) => p.frames.at(-1) ?? 0));
    if (monotonic() - last >= quietMs || monotonic() - start > 10_000) return;
    await sleep(50);
  }
}

const stats = (values) => {
  const sorted = values.filter((v) => !Number.isNaN(v)).sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), lost: values.length - sorted.length };
};
const row = (name, values) => {
  const { median, p95, lost } = stats(values);
  if (median === undefined) return console.log(`${name.padEnd(28)} no change reached the window`);
  console.log(`${name.padEnd(28)} ${median.toFixed(1).padStart(8)} ${p95.toFixed(1).padStart(8)} ${String(values.length - lost).padStart(6)}`);
};

console.log(`load average at start: ${loadavg().map((l) => l.toFixed(2)).join(' ')}; ${trials} trials each`);
console.log(`${'latency to the window (ms)'.padEnd(28)} ${'median'.padStart(8)} ${'p95'.padStart(8)} ${'trials'.padStart(6)}`);
{
  // A display of its own, so that nothing else on the bench's display draws in between.
  const one = await station(['--control']);
  const times = { osc: [], tcp: [], http: [], key: [], oscLock: [], httpLock: [] };
  // A controller that keeps its connection, as QLab and TouchOSC do over TCP.
  const tcp = connect({ port: one.ports.osc, host: '127.0.0.1' });
  await new Promise((done) => tcp.once('connect', done));
  tcp.setNoDelay(true);
  const patch = (body) =>
    fetch(`http://127.0.0.1:${one.ports.http}/state`, {
      method: 'PATCH', headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  const settle = () => settled([one]);
  for (let i = 0; i < trials; i += 1) {
    times.osc.push(await trial([one], () => sender.send(osc('/quillora/background', colours[i % 2]), one.ports.osc, '127.0.0.1')));
    await settle();
    times.tcp.push(await trial([one], () => tcp.write(framed(osc('/quillora/background', colours[(i + 1) % 2])))));
    await settle();
    times.http.push(await trial([one], () => patch({ background: colours[i % 2] })));
    await settle();
    // The same change by each input: the lock (Control toggles it). In turn, key, OSC and
    // HTTP twice over, each input locks once and unlocks once. The first lock also makes the
    // window fullscreen; it stays so.
    const inputs = [
      [times.key, () => execFileSync('xdotool', ['key', 'ctrl'], { env: one.env })],
      [times.oscLock, (on) => sender.send(oscInt('/quillora/lock', on ? 1 : 0), one.ports.osc, '127.0.0.1')],
      [times.httpLock, (on) => patch({ lock: on })],
    ];
    for (let turn = 0; turn < 2 * inputs.length; turn += 1) {
      const [list, change] = inputs[turn % inputs.length];
      list.push(await trial([one], () => change(turn % 2 === 0)));
      await settle();
    }
  }
  tcp.destroy();
  row('OSC (UDP), background', times.osc);
  row('OSC (TCP), background', times.tcp);
  row('HTTP PATCH, background', times.http);
  row('key press (Control), lock', times.key);
  row('OSC (UDP), lock', times.oscLock);
  row('HTTP PATCH, lock', times.httpLock);
  const ratio = (values) => stats(values).median / stats(times.key).median;
  console.log(`lock by OSC against the key press: ${ratio(times.oscLock).toFixed(2)}; by HTTP: ${ratio(times.httpLock).toFixed(2)} (goal 1.1)`);
  one.stop();
}

console.log(`\n${'one OSC message to N plates'.padEnd(28)} ${'median'.padStart(8)} ${'p95'.padStart(8)} ${'trials'.padStart(6)}`);
for (const count of counts) {
  const stations = [];
  try {
    for (let i = 0; i < count; i += 1) stations.push(await station(['--control', ...groupArgs]));
  } catch (error) {
    console.log(`${String(count).padEnd(28)} could not start ${count} plates here: ${error.message}`);
    stations.forEach((p) => p.stop());
    break;
  }
  const times = [];
  const groupTimes = [];
  // Three colours in turn: each send changes what every station shows, whichever way it went.
  let sends = 0;
  const next = () => osc('/quillora/background', ['#0047bb', '#ff0000', '#ffffff'][sends++ % 3]);
  for (let i = 0; i < trials; i += 1) {
    const message = next();
    times.push(await trial(stations, () => stations.forEach((p) => sender.send(message, p.ports.osc, '127.0.0.1'))));
    await settled(stations);
    if (ownAddress) {
      groupTimes.push(await trial(stations, () => groupSender.send(next(), groupPort, group)));
      await settled(stations);
    }
  }
  row(`${count} plate${count > 1 ? 's' : ''}`, times);
  if (ownAddress) row(`${count} plate${count > 1 ? 's' : ''}, multicast`, groupTimes);
  stations.forEach((p) => p.stop());
}

/** Processor ms of a process and every process it started. */
function cpuMs(pid) {
  const children = new Map();
  const times = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const fields = readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ');
      children.set(Number(fields[1]), [...(children.get(Number(fields[1])) ?? []), Number(name)]);
      times.set(Number(name), (Number(fields[11]) + Number(fields[12])) * 10);
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  const todo = [pid];
  while (todo.length > 0) {
    const next = todo.pop();
    total += times.get(next) ?? 0;
    todo.push(...(children.get(next) ?? []));
  }
  return total;
}

console.log(`\nidle for ${idleSeconds} s, side by side: processor ms of the program and its web processes`);
{
  const listening = await station(['--control']);
  const quiet = await station([]);
  const before = [cpuMs(listening.pid), cpuMs(quiet.pid)];
  await sleep(idleSeconds * 1000);
  const after = [cpuMs(listening.pid), cpuMs(quiet.pid)];
  console.log(`with --control    ${String(after[0] - before[0]).padStart(6)} ms`);
  console.log(`without control   ${String(after[1] - before[1]).padStart(6)} ms`);
  listening.stop();
  quiet.stop();
}
/** Resident kB of a process and every process it started. */
function rssKb(pid) {
  let total = 0;
  for (const member of processTree(pid)) {
    try {
      total += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${member}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// A burst of BURST (10,000) OSC messages spread evenly over BURST_SECONDS (2): the memory of
// the program and its web processes, and the intervals between the window's frames from the
// first message until the station shows the last one. Spread out, the burst lasts long enough
// for the window to draw many times in it, so a page that blocked would show a long interval.
const burst = Number(process.env.BURST ?? 10_000);
const burstMs = Number(process.env.BURST_SECONDS ?? 2) * 1000;
if (burst > 0) {
  const one = await station();
  const burstColours = ['#ff0000', '#ffffff', '#0047bb', '#2e2e2e'];
  const before = rssKb(one.pid);
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, rssKb(one.pid))), 100);
  const start = monotonic();
  for (let i = 0; i < burst; i += 1) {
    sender.send(osc('/quillora/background', burstColours[i % burstColours.length]), one.ports.osc, '127.0.0.1');
    if (i % 50 === 49) await sleep(Math.max(0, start + ((i + 1) / burst) * burstMs - monotonic()));
  }
  const sent = monotonic();
  const last = burstColours[(burst - 1) % burstColours.length];
  const shown = async () => {
    const response = await fetch(`http://127.0.0.1:${one.ports.http}/state`, { headers: { Authorization: `Bearer ${key}` } });
    return (await response.json()).background;
  };
  let ended = await shown();
  while (ended !== last && monotonic() - sent < 30_000) {
    await sleep(20);
    ended = await shown();
  }
  const done = monotonic();
  await sleep(1000);
  clearInterval(sampler);
  const after = rssKb(one.pid);
  const times = one.frames.filter((time) => time >= start && time <= done);
  const gaps = times.slice(1).map((time, i) => time - times[i]);
  const { median, p95 } = stats(gaps);
  const port = one.ports.osc.toString(16).toUpperCase().padStart(4, '0');
  const socket = readFileSync('/proc/net/udp', 'utf8').split('\n').find((row) => row.includes(`:${port} `))?.trim().split(/\s+/);
  console.log(`\nburst of ${burst} OSC messages: sent in ${(sent - start).toFixed(0)} ms, ` +
    `${ended === last ? 'the last one shown' : `ended on ${ended}, not ${last}`} after ${(done - start).toFixed(0)} ms; ` +
    `${socket?.at(-1) ?? '?'} datagrams dropped`);
  console.log(`memory of the program and its web processes (MB): before ${(before / 1024).toFixed(1)}, ` +
    `peak ${(peak / 1024).toFixed(1)}, 1 s after ${(after / 1024).toFixed(1)}`);
  const firstFrame = one.frames.find((time) => time >= start);
  console.log(`frame intervals during it (ms): ${times.length} frames, median ${median?.toFixed(1) ?? '-'}, ` +
    `p95 ${p95?.toFixed(1) ?? '-'}, longest ${gaps.length ? Math.max(...gaps).toFixed(1) : '-'}; ` +
    `first frame after the first message at ${firstFrame === undefined ? '-' : (firstFrame - start).toFixed(0)} ms`);
  one.stop();
}

console.log(`load average at end: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
sender.close();
groupSender.close();
process.exit(0);
