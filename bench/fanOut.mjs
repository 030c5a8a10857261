// Figures for bench/fan-out.sh. A hub (the real program) with DEVICES (64) joined devices,
// each a light WebSocket client in this process speaking the device protocol as a page does
// (hello, then acknowledging every message of the hub's core); each trial sends one OSC
// datagram and takes the time until the last device has received the change. Then that hub
// idles beside a second hub with no device, started at the same time and measured over the
// same IDLE_SECONDS (60): processor time and resident memory from /proc.
// Usage: node bench/fanOut.mjs (on a display of tools/with-display.sh).
import { readdirSync, readFileSync } from 'node:fs';
import WebSocket from 'ws';
import { processTree } from './processTree.mjs';
import {
  joinCode, loadLine, machineLoad, monotonic, oscSender, oscString, sleep, startHub, stats, tableHead, tableRow, writeFigures,
} from './setHub.mjs';

const count = Number(process.env.DEVICES ?? 64);
const trials = Number(process.env.TRIALS ?? 20);
const idleSeconds = Number(process.env.IDLE_SECONDS ?? 60);
const screen = { cssWidth: 390, cssHeight: 844, ratio: 3, mm: null, mmSource: 'unknown', model: null };

/**
 * One joined device: the time each background reached it, by colour, in monotonic ms. Each
 * comes from a loopback address of its own (127.0.0.2, ...), as phones on a set's network come
 * from addresses of their own: the hub takes at most 16 connections from one address.
 */
function device(hub, code, index) {
  const socket = new WebSocket(`ws://127.0.0.1:${hub.ports.http}/device/socket`, `quillora-join.${code}`,
    { origin: `http://127.0.0.1:${hub.ports.http}`, localAddress: `127.0.${Math.floor((index + 2) / 256)}.${(index + 2) % 256}` });
  const joined = { socket, received: new Map(), name: undefined };
  let plate = {};
  let nextId = 1;
  socket.on('open', () => socket.send(JSON.stringify({ type: 'hello', name: '', screen, plate, locked: false, fullscreen: false, changedAway: false })));
  socket.on('message', (data) => {
    const at = monotonic();
    const message = JSON.parse(data.toString('utf8'));
    if (message.type === 'welcome') joined.name = message.name;
    if (message.type !== 'message') return;
    const { seq, plate: change = {}, locked = false } = message.message;
    if (change.backgroundColor) joined.received.set(change.backgroundColor, at);
    plate = { ...plate, ...change };
    socket.send(JSON.stringify({ type: 'invoke', id: nextId++, operation: 'reportState', args: { locked, plate, applied: seq } }));
  });
  socket.on('error', () => undefined);
  socket.on('close', (closeCode, reason) => (joined.closed = `${closeCode} ${reason}`));
  socket.on('unexpected-response', (_request, response) => (joined.closed = `refused: ${response.statusCode}`));
  return joined;
}

const ticks = 100; // USER_HZ
/**
 * Of the hub's own process, and of it with its web processes: processor ms from /proc/<pid>/stat
 * (every thread's, those ended too, in 10 ms ticks) and resident kB; and for the hub alone, its
 * threads' time from schedstat, in nanoseconds, finer but blind to threads that ended meanwhile.
 */
function usage(pid) {
  const of = (member) => {
    try {
      const fields = readFileSync(`/proc/${member}/stat`, 'utf8').split(') ')[1].split(' ');
      const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${member}/status`, 'utf8'))?.[1] ?? 0);
      return { cpu: ((Number(fields[11]) + Number(fields[12])) * 1000) / ticks, rss };
    } catch {
      return { cpu: 0, rss: 0 };
    }
  };
  const threadsNs = readdirSync(`/proc/${pid}/task`).reduce((sum, thread) => {
    try {
      return sum + Number(readFileSync(`/proc/${pid}/task/${thread}/schedstat`, 'utf8').split(' ')[0]);
    } catch {
      return sum; // ended meanwhile
    }
  }, 0);
  const all = processTree(pid).map(of);
  return { hub: { ...of(pid), threadsMs: threadsNs / 1e6 }, tree: { cpu: all.reduce((s, u) => s + u.cpu, 0), rss: all.reduce((s, u) => s + u.rss, 0) } };
}

const start = machineLoad();
console.log(`fan-out to ${count} devices, ${trials} trials for each address; at start: ${loadLine(start)}`);
const hub = await startHub();
const bare = await startHub();
const code = await joinCode(hub);
const devices = [];
for (let i = 0; i < count; i += 1) {
  devices.push(device(hub, code, i));
  while (devices.at(-1).name === undefined) {
    if (devices.at(-1).closed) throw new Error(`device ${i + 1} was not let in: ${devices.at(-1).closed}`);
    await sleep(5);
  }
}
await sleep(2000);
const send = await oscSender();

const colours = ['#0047bb', '#ff0000', '#ffffff'];
let sends = 0;
const results = { all: [], devices: [] };
for (let i = 0; i < trials; i += 1) {
  for (const [form, address] of [['all', '/quillora/background'], ['devices', '/quillora/phone-*/background']]) {
    const colour = colours[sends++ % colours.length];
    const sentAt = monotonic();
    send(hub, oscString(address, colour));
    for (;;) {
      const times = devices.map((d) => d.received.get(colour));
      const done = times.every((t) => t !== undefined && t > sentAt);
      if (done || monotonic() - sentAt > 5000) {
        results[form].push(done ? { last: Math.max(...times) - sentAt, first: Math.min(...times) - sentAt } : { last: NaN, first: NaN });
        break;
      }
      await sleep(1);
    }
    await sleep(300);
  }
}
console.log(tableHead('one OSC packet -> devices (ms)', 44));
const figures = { devices: count, trials };
for (const [form, label] of [['all', '/quillora/background'], ['devices', '/quillora/phone-*/background']]) {
  figures[form] = { first: stats(results[form].map((r) => r.first)), last: stats(results[form].map((r) => r.last)) };
  console.log(tableRow(`${label}: first device`, figures[form].first, 44));
  console.log(tableRow(`${label}: last device`, figures[form].last, 44));
}
const worst = Math.max(figures.all.last.p95, figures.devices.last.p95);
console.log(`goal, the last device within 50 ms p95: ${worst <= 50 ? 'met' : 'missed'} (${worst.toFixed(1)} ms)`);

// Idle, side by side: the hub with its devices and the hub with none, over the same seconds.
await sleep(3000);
const before = [usage(hub.pid), usage(bare.pid)];
await sleep(idleSeconds * 1000);
const after = [usage(hub.pid), usage(bare.pid)];
const idle = ['withDevices', 'without'].map((name, i) => [name, {
  hubCpuMs: after[i].hub.cpu - before[i].hub.cpu,
  hubThreadsMs: Number((after[i].hub.threadsMs - before[i].hub.threadsMs).toFixed(1)),
  hubRssMb: Number((after[i].hub.rss / 1024).toFixed(1)),
  treeCpuMs: after[i].tree.cpu - before[i].tree.cpu,
  treeRssMb: Number((after[i].tree.rss / 1024).toFixed(1)),
}]);
figures.idle = { seconds: idleSeconds, ...Object.fromEntries(idle) };
console.log(`\nidle for ${idleSeconds} s, side by side   hub: processor ms (schedstat ms)  RSS MB   with web processes: processor ms  RSS MB`);
for (const [name, u] of idle) {
  console.log(`${(name === 'withDevices' ? `hub with ${count} devices` : 'hub with none').padEnd(32)} ${String(u.hubCpuMs).padStart(8)} ${`(${u.hubThreadsMs.toFixed(1)})`.padStart(9)} ${u.hubRssMb.toFixed(1).padStart(14)} ${String(u.treeCpuMs).padStart(30)} ${u.treeRssMb.toFixed(1).padStart(7)}`);
}
const online = devices.filter((d) => d.socket.readyState === WebSocket.OPEN).length;
console.log(`devices still online at the end: ${online} of ${count}`);
const end = machineLoad(start.ticks);
console.log(`at end: ${loadLine(end)}`);
figures.online = online;
writeFigures('fan-out', { load: { start, end }, ...figures });
devices.forEach((d) => d.socket.close());
hub.stop();
bare.stop();
process.exit(0);
