// Figures for bench/frames.sh: frame intervals of the real program, per scenario and per
// hardware acceleration policy, from two sources side by side: the page's
// requestAnimationFrame timestamps (a recorder put into the page through the WebDriver
// session, so only an automation start ever carries it) and the frames that reach the X
// window (bench/damage.c). Beside them, a bare WebKitGTK window moving a full-window
// picture under each policy: what the engine itself reaches here. On a busy machine the
// frame rates say little; the processor time the program, its web processes and the X
// server spend per frame that reaches the window says what a frame costs. Last, endless
// scrolling under Wayland (Weston), where XDamage is not there: see wayland().
// Usage: node bench/frames.mjs DAMAGE_PROGRAM BARE_WEBKIT_PROGRAM (on a display of
// tools/with-display.sh). SCROLL_SECONDS (5) sets each scroll run, POLICIES the policies to run.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { runnerImport } from 'vite';

const [damageProgram, bareProgram] = process.argv.slice(2);
const seconds = Number(process.env.SCROLL_SECONDS ?? 5);
const policies = (process.env.POLICIES ?? 'never on-demand always').split(/\s+/).filter(Boolean);
const { module: program } = await runnerImport('./e2e/program/harness/program.ts');
const { module: screen } = await runnerImport('./e2e/program/harness/screen.ts');
const { module: weston } = await runnerImport('./e2e/program/harness/weston.ts');
const { module: webdriver } = await runnerImport('./e2e/program/harness/webdriver.ts');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
/** CLOCK_MONOTONIC in milliseconds, the clock of bench/damage.c. */
const monotonic = () => Number(process.hrtime.bigint()) / 1e6;
/** Wall-clock milliseconds (the page's performance.timeOrigin + now) to CLOCK_MONOTONIC. */
const toMonotonic = (() => {
  const offset = Date.now() - monotonic();
  return (epoch) => epoch - offset;
})();
const xdotool = (...args) => execFileSync('xdotool', args.map(String));

/**
 * Processor time in ms spent so far by the program's own process, by every process it
 * started (the web processes), and by the X server: [program, web, X].
 */
function cpuMs(programPid, serverPid) {
  const children = new Map();
  const times = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const fields = readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ');
      const parent = Number(fields[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
      // utime and stime, in clock ticks of 10 ms.
      times.set(Number(name), (Number(fields[11]) + Number(fields[12])) * 10);
    } catch {
      // gone meanwhile
    }
  }
  let started = 0;
  const todo = [...(children.get(programPid) ?? [])];
  while (todo.length > 0) {
    const pid = todo.pop();
    started += times.get(pid) ?? 0;
    todo.push(...(children.get(pid) ?? []));
  }
  return [times.get(programPid) ?? 0, started, times.get(serverPid) ?? 0];
}

/** Processor time spent by the program, its web processes and the X server while `body` runs. */
async function cpuDuring(programPid, serverPid, body) {
  const before = cpuMs(programPid, serverPid);
  const value = await body();
  const after = cpuMs(programPid, serverPid);
  return { value, cpu: after.map((t, i) => t - before[i]) };
}

/** The X server of this display. */
function xServerPid() {
  const display = process.env.DISPLAY;
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const command = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0');
      if (command[0].endsWith('Xvfb') && command[1] === display) return Number(name);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error(`no Xvfb for ${display}`);
}

/** The process that owns a window (_NET_WM_PID). */
const windowPid = (id) => Number(/= (\d+)/.exec(execFileSync('xprop', ['-id', id, '_NET_WM_PID'], { encoding: 'utf8' }))[1]);

/** Records the frames that reach the window until stop() is called. */
function watchDamage(windowId) {
  const child = spawn(damageProgram, [windowId], { stdio: ['pipe', 'pipe', 'inherit'] });
  const frames = [];
  let pending = '';
  child.stdout.setEncoding('utf8').on('data', (chunk) => {
    const lines = (pending + chunk).split('\n');
    pending = lines.pop();
    for (const line of lines) frames.push(Number(line.split(' ')[0]));
  });
  const ended = new Promise((done) => child.once('exit', done));
  return {
    frames,
    stop: async () => {
      child.stdin.end();
      await ended;
      return frames;
    },
  };
}

// The page side: one timestamp per requestAnimationFrame callback, with what the scenario
// moves (scroll offset, sheet top, lock message opacity) sampled in that frame.
const startRecorder = `
  const samplers = {
    scroll: () => { const s = document.querySelector('[data-testid="scroll-surface"]'); return s ? s.scrollTop + s.scrollLeft : null; },
    sheet: () => { const s = document.querySelector('[data-testid="sheet"]'); return s ? s.getBoundingClientRect().top : null; },
    lock: () => { const s = document.querySelector('[data-testid="lock-message"]'); return s ? getComputedStyle(s.parentElement).opacity : null; },
  };
  const sample = samplers[arguments[0]];
  const record = { times: [], values: [], running: true };
  window.__benchFrames = record;
  const step = (now) => {
    record.times.push(performance.timeOrigin + now);
    record.values.push(sample());
    if (record.running) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);`;
const stopRecorder = `const r = window.__benchFrames; r.running = false; return { times: r.times, values: r.values };`;

/**
 * Frame intervals of a recording: every frame for scrolling, else the frames in which the
 * sampled value changed (the animation's frames); and the spans those frames cover, in
 * CLOCK_MONOTONIC milliseconds, to pick the window's frames from.
 */
function pageFrames({ times, values }, everyFrame) {
  const intervals = [];
  const spans = [];
  for (let i = 1; i < times.length; i += 1) {
    if (!everyFrame && values[i] === values[i - 1]) continue;
    intervals.push(times[i] - times[i - 1]);
    const [start, end] = [toMonotonic(times[i - 1]), toMonotonic(times[i])];
    const last = spans.at(-1);
    if (last && last[1] === start) last[1] = end;
    else spans.push([start, end]);
  }
  return { intervals, spans };
}

// A frame reaches the window after the page has drawn it: the window's frames of a span are
// those from its first page frame to this long after its last one.
const paintLagMs = 50;

/** Intervals between the window's frames within each span. */
function windowFrames(damage, spans) {
  const intervals = [];
  for (const [start, end] of spans) {
    const inside = damage.filter((t) => t >= start && t <= end + paintLagMs);
    for (let i = 1; i < inside.length; i += 1) intervals.push(inside[i] - inside[i - 1]);
  }
  return intervals;
}

function summary(intervals) {
  if (intervals.length === 0) return null;
  const sorted = [...intervals].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)];
  const mean = sorted.reduce((a, b) => a + b, 0) / sorted.length;
  return {
    frames: sorted.length,
    fps: 1000 / mean,
    median: at(0.5),
    p95: at(0.95),
    worst: sorted.at(-1),
    over20: sorted.filter((x) => x > 20).length,
  };
}

async function waitForWindow(title) {
  return program.waitFor(() => program.findWindow(title), `the window "${title}"`);
}

/** The bare WebKitGTK window moving a full-window picture, its window frames over `seconds`. */
async function anchor(policy) {
  const bare = spawn(bareProgram, ['--policy', policy, '--animate'], { stdio: 'ignore' });
  try {
    const id = await waitForWindow('bare-webkit');
    // Time to load and, with acceleration, to set up compositing.
    await sleep(3000);
    const damage = watchDamage(id);
    const start = monotonic();
    const { cpu } = await cpuDuring(bare.pid, xServerPid(), () => sleep(seconds * 1000));
    const frames = await damage.stop();
    return { window: windowFrames(frames, [[start, start + seconds * 1000 - paintLagMs]]), cpu };
  } finally {
    bare.kill('SIGTERM');
    await new Promise((done) => (bare.exitCode !== null ? done() : bare.once('exit', done)));
  }
}

/** Every scenario in one start of the program under `policy`. */
async function quillora(policy) {
  const env = { ...program.privateEnv(), QUILLORA_ACCELERATION: policy };
  const { session, geometry: g } = await screen.openProgramScreen({ env });
  const results = {};
  const id = program.findWindow('Quillora');
  const damage = watchDamage(id);
  const [programPid, serverPid] = [windowPid(id), xServerPid()];
  const query = (selector) => `return document.querySelector('${selector}')`;
  const sheetOpen = () =>
    session.execute(`const s = document.querySelector('[data-testid="sheet"]');
      return s !== null && Math.abs(s.getBoundingClientRect().top - innerHeight / 2) < 0.5;`);
  const sheetGone = () => session.execute(`${query('[data-testid="sheet"]')} === null`);
  const toggleSheet = async (open) => {
    xdotool('key', 'space');
    await screen.until(open ? sheetOpen : sheetGone, open ? 'the sheet to open' : 'the sheet to close');
  };
  const click = async (testId) => {
    const { x, y } = await session.execute(`const e = document.querySelector('[data-testid="${testId}"]');
      e.scrollIntoView({ block: 'nearest' });
      const r = e.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
    xdotool('mousemove', g.x + x, g.y + y, 'click', '1');
    await sleep(300);
  };
  const record = async (kind, body) => {
    await session.execute(startRecorder, [kind]);
    const { cpu } = await cpuDuring(programPid, serverPid, body);
    const recording = await session.execute(stopRecorder);
    const page = pageFrames(recording, kind === 'scroll');
    return { page: page.intervals, window: windowFrames(damage.frames, page.spans), cpu };
  };
  const offset = () => session.execute(`const s = document.querySelector('[data-testid="scroll-surface"]');
    return s ? s.scrollTop + s.scrollLeft : null;`);

  try {
    results.sheet = await record('sheet', async () => {
      for (let i = 0; i < 10; i += 1) {
        await toggleSheet(true);
        await sleep(300);
        await toggleSheet(false);
        await sleep(700);
      }
    });

    for (const [axis, toggle, button, spacing] of [
      ['vertical', 'switch-vertical', 5, g.height],
      ['horizontal', 'switch-horizontal', 7, g.width],
    ]) {
      await toggleSheet(true);
      if (axis === 'vertical') await click('tile-pattern5');
      await click(toggle);
      await toggleSheet(false);
      await screen.until(async () => (await offset()) === 4 * spacing, 'the jump to the middle copy');
      xdotool('mousemove', g.x + Math.round(g.width / 2), g.y + Math.round(g.height / 2));
      // One notch every 16 ms, from half a second before the recording to its end.
      const notches = Math.ceil(((seconds + 1) * 1000) / 16);
      const wheel = spawn('xdotool', ['click', '--repeat', String(notches), '--delay', '16', String(button)]);
      const wheelDone = new Promise((done) => wheel.once('exit', done));
      await sleep(500);
      const before = await offset();
      results[`scroll ${axis}`] = await record('scroll', () => sleep(seconds * 1000));
      results[`scroll ${axis}`].moved = (await offset()) !== before;
      wheel.kill('SIGTERM');
      await wheelDone;
      await sleep(500);
    }

    // The first lock also makes the window fullscreen: lock and unlock once before recording.
    const toggleLock = async () => {
      xdotool('key', 'Control_L');
      await sleep(2800);
    };
    await toggleLock();
    await toggleLock();
    results.lock = await record('lock', async () => {
      for (let i = 0; i < 4; i += 1) await toggleLock();
    });

    // Locked endless scrolling, where the host may move the plate itself: the page then paints
    // little, so the window's frames are counted over the whole run rather than the page's.
    // Windowed again first, so the sheet's controls are where the window's geometry says.
    xdotool('key', 'Escape');
    await sleep(1000);
    await toggleSheet(true);
    await click('switch-vertical');
    await toggleSheet(false);
    await sleep(1000);
    await toggleLock();
    // Time for the field to rest bare (the lock message gone) and be offered to the host.
    await sleep(1500);
    xdotool('mousemove', 960, 360);
    const notches = Math.ceil(((seconds + 1) * 1000) / 16);
    const wheel = spawn('xdotool', ['click', '--repeat', String(notches), '--delay', '16', '5']);
    const wheelDone = new Promise((done) => wheel.once('exit', done));
    await sleep(500);
    const start = monotonic();
    const locked = await record('scroll', () => sleep(seconds * 1000));
    locked.window = windowFrames(damage.frames, [[start, start + seconds * 1000 - paintLagMs]]);
    results['scroll vertical, locked'] = locked;
    wheel.kill('SIGTERM');
    await wheelDone;
  } finally {
    await damage.stop();
    await session.close();
  }
  return results;
}

/**
 * The commits with damage of the surface that committed most in Weston's `timeline` debug
 * stream (the program's window), in ms of the compositor's presentation clock.
 */
function timelineCommits(text) {
  const commits = new Map();
  for (const line of text.split('\n')) {
    if (!line.includes('"core_commit_damage"')) continue;
    const event = JSON.parse(line);
    const times = commits.get(event.ws) ?? [];
    times.push(event.T[0] * 1000 + event.T[1] / 1e6);
    commits.set(event.ws, times);
  }
  return [...commits.values()].sort((a, b) => b.length - a.length)[0] ?? [];
}

/**
 * Endless vertical scrolling under Wayland: Weston on an X server of its own (its seat, so
 * the wheel reaches the window), the program's frames being its surface's commits with
 * damage in Weston's `timeline` stream. That clock is the compositor's own, so the frames
 * are taken over the whole run, less a quarter second at either end, not matched to the
 * page's frames.
 */
async function wayland() {
  const compositor = await weston.startWeston({ seat: true });
  const folder = mkdtempSync(join(tmpdir(), 'quillora-timeline-'));
  let session;
  try {
    session = await webdriver.startSession(program.programPath, { env: compositor.env });
    await screen.until(async () => (await session.execute('return document.body.innerText;')).includes('Spacebar'), 'the hint', 20_000);
    compositor.input(['mousemove', 960, 540]);
    const sheet = (open) =>
      screen.until(
        () =>
          session.execute(`const s = document.querySelector('[data-testid="sheet"]');
            return ${open} ? s !== null && Math.abs(s.getBoundingClientRect().top - innerHeight / 2) < 0.5 : s === null;`),
        open ? 'the sheet to open' : 'the sheet to close',
      );
    compositor.input(['key', 'space']);
    await sheet(true);
    for (const id of ['tile-pattern5', 'switch-vertical']) {
      await session.execute(`document.querySelector('[data-testid="${id}"]').click(); return null;`);
    }
    compositor.input(['key', 'space']);
    await sheet(false);
    const height = await session.execute('return innerHeight');
    await screen.until(async () => (await session.execute(`return document.querySelector('[data-testid="scroll-surface"]').scrollTop`)) === 4 * height, 'the jump to the middle copy');
    const file = join(folder, 'timeline');
    // Into a file: the wheel below holds this process, and a pipe would fill meanwhile.
    const stream = spawn('weston-debug', ['-o', file, 'timeline'], { env: compositor.env, stdio: 'ignore' });
    await sleep(500);
    await session.execute(startRecorder, ['scroll']);
    compositor.input(['click', '--repeat', Math.ceil((seconds * 1000) / 16), '--delay', 16, 5]);
    const recording = await session.execute(stopRecorder);
    stream.kill('SIGTERM');
    await new Promise((done) => (stream.exitCode !== null ? done() : stream.once('exit', done)));
    const commits = timelineCommits(readFileSync(file, 'utf8'));
    const inside = commits.filter((t) => t >= commits[0] + 250 && t <= commits.at(-1) - 250);
    return { page: pageFrames(recording, true).intervals, window: inside.slice(1).map((t, i) => t - inside[i]) };
  } finally {
    await session?.close();
    compositor.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}

const rows = [];
for (const policy of policies) {
  const load = loadavg()[0];
  rows.push({ scenario: 'bare WebKitGTK, full-window transform', policy, load, ...(await anchor(policy)) });
  const results = await quillora(policy);
  for (const [scenario, result] of Object.entries(results)) rows.push({ scenario, policy, load, ...result });
}
const waylandLoad = loadavg()[0];
const underWayland = await wayland();

const ms = (x) => x.toFixed(1);
const cells = (s) => (s ? [s.frames, s.fps.toFixed(1), ms(s.median), ms(s.p95), ms(s.worst), s.over20] : ['–', '–', '–', '–', '–', '–']);
const line = (values) => console.log('| ' + values.join(' | ') + ' |');
console.log(`Frames of the real program at 1920 × 1080 under Xvfb + openbox; scroll runs ${seconds} s; load average at each start in the table`);
console.log('page: requestAnimationFrame intervals; window: frames that reach the X window (XDamage);');
console.log('under Wayland, where XDamage (an X extension) is not there, the window\'s frames are its surface commits in Weston\'s timeline (last line)');
console.log('CPU ms / frame: processor time over the scenario per window frame, in all and split as program + web processes + X server');
line(['scenario', 'policy', 'load', 'page frames', 'page fps', 'median ms', 'p95 ms', 'worst ms', '> 20 ms', 'window frames', 'window fps', 'median ms', 'p95 ms', 'worst ms', '> 20 ms', 'CPU ms / frame']);
line(['---', '---', '---:', ...Array(13).fill('---:')]);
const order = ['bare WebKitGTK, full-window transform', 'scroll vertical', 'scroll horizontal', 'scroll vertical, locked', 'sheet', 'lock'];
rows.sort((a, b) => order.indexOf(a.scenario) - order.indexOf(b.scenario));
const fps = (r) => (r && summary(r.window) ? summary(r.window).fps : NaN);
const ratios = policies.map((policy) => {
  const bare = rows.find((r) => r.policy === policy && r.scenario === order[0]);
  const scroll = ['scroll vertical', 'scroll horizontal'].map((name) => rows.find((r) => r.policy === policy && r.scenario === name));
  return `${policy} ${scroll.map((r) => (fps(r) / fps(bare)).toFixed(2)).join(' / ')}`;
});
for (const r of rows) {
  const scenario = r.moved === false ? `${r.scenario} (did not move)` : r.scenario;
  const windowSummary = summary(r.window);
  const per = (ms) => (ms / (windowSummary.frames + 1)).toFixed(0);
  const perFrame = windowSummary ? `${per(r.cpu[0] + r.cpu[1] + r.cpu[2])} = ${r.cpu.map(per).join(' + ')}` : '–';
  line([scenario, r.policy, r.load.toFixed(1), ...cells(r.page && summary(r.page)), ...cells(windowSummary), perFrame]);
}
const waylandWindow = summary(underWayland.window);
console.log(
  `Under Wayland (Weston 10, X11 backend with the pixman renderer, default acceleration), endless vertical scrolling, load ${waylandLoad.toFixed(1)}: ` +
    `page ${cells(summary(underWayland.page)).join(' / ')}; window (surface commits with damage, Weston's timeline) ${cells(waylandWindow).join(' / ')} ` +
    '(frames / fps / median / p95 / worst ms / over 20 ms)',
);
console.log(`Window frame rate of endless scrolling over the bare window's (vertical / horizontal): ${ratios.join('; ')}`);
