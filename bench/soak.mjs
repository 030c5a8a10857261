// Figures for bench/soak.sh: the real program through a shortened shooting day, driven by
// real keys and clicks on its window, in rounds until the time is up: sheet openings with a
// background change each (so a still is taken each time), lock and unlock cycles (in and out
// of fullscreen), and a spell of endless scrolling, alternately vertical and horizontal.
// Every SOAK_SAMPLE_SECONDS it sums the PSS and the anonymous memory of the program and
// every process it started, then prints the series as a table, quarter-hour means and a text
// plot, and whether memory grew by less than 5 % from the first half hour to the last.
// Usage: node bench/soak.mjs (on a display of tools/with-display.sh). SOAK_MINUTES (60),
// SOAK_SAMPLE_SECONDS (30), SOAK_SCROLL_SECONDS (20 per round), SOAK_MEAN_MINUTES (15, the
// span of each mean), SOAK_PHASES (sheet,lock,scroll: the kinds of round to run, so a growth
// can be put down to one of them alone).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { runnerImport } from 'vite';
import { processTree } from './processTree.mjs';

const minutes = Number(process.env.SOAK_MINUTES ?? 60);
const sampleSeconds = Number(process.env.SOAK_SAMPLE_SECONDS ?? 30);
const scrollSeconds = Number(process.env.SOAK_SCROLL_SECONDS ?? 20);
const meanMinutes = Number(process.env.SOAK_MEAN_MINUTES ?? 15);
const phases = new Set((process.env.SOAK_PHASES ?? 'sheet,lock,scroll').split(','));
for (const name of phases) {
  if (!['sheet', 'lock', 'scroll'].includes(name)) throw new Error(`SOAK_PHASES: "${name}" is not one of sheet, lock, scroll`);
}
// Per round, in the proportions of a day of 300 sheet openings, 200 lock cycles and 10
// minutes of scrolling.
const sheetsPerRound = 10;
const locksPerRound = 7;
const { module: program } = await runnerImport('./e2e/program/harness/program.ts');
const { module: screen } = await runnerImport('./e2e/program/harness/screen.ts');

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const xdotool = (...args) => execFileSync('xdotool', args.map(String));

/** PSS in MB of the program and each kind of process it started. */
function pss(root) {
  const kinds = { program: 0, web: 0, network: 0, other: 0 };
  const anonymousByKind = { program: 0, web: 0, network: 0, other: 0 };
  let privateKb = 0;
  let anonymousKb = 0;
  for (const pid of processTree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
      const kb = field('Pss');
      privateKb += field('Private_Clean') + field('Private_Dirty');
      const anonymous = field('Anonymous') + field('Swap');
      anonymousKb += anonymous;
      const command = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      const kind =
        pid === root ? 'program' : command.startsWith('WebKitWebProces') ? 'web' : command.startsWith('WebKitNetwork') ? 'network' : 'other';
      kinds[kind] += kb / 1024;
      anonymousByKind[kind] += anonymous / 1024;
    } catch {
      // gone meanwhile
    }
  }
  return {
    ...kinds,
    total: kinds.program + kinds.web + kinds.network + kinds.other,
    private: privateKb / 1024,
    anonymous: anonymousKb / 1024,
    anonymousByKind,
  };
}

const mean = (values) => values.reduce((sum, v) => sum + v, 0) / values.length;

/**
 * A text plot of `values`, sampled at `seconds`: one column per sample (or group of samples).
 * Phase changes add samples between the timed ones, so the time axis ends at the last sample's
 * time, not at the count of samples.
 */
function plot(values, seconds, rows = 12, width = 72) {
  const columns = Math.min(width, values.length);
  const per = values.length / columns;
  const points = Array.from({ length: columns }, (_, c) => mean(values.slice(Math.floor(c * per), Math.floor((c + 1) * per)) || [0]));
  const low = Math.min(...values);
  const high = Math.max(...values);
  const span = high - low || 1;
  const lines = [];
  for (let row = rows - 1; row >= 0; row -= 1) {
    const level = low + (span * row) / (rows - 1);
    const label = row === rows - 1 || row === 0 || row === Math.floor(rows / 2) ? `${level.toFixed(0).padStart(6)} MB |` : `${''.padStart(9)} |`;
    lines.push(label + points.map((v) => (Math.round(((v - low) / span) * (rows - 1)) === row ? '*' : ' ')).join(''));
  }
  lines.push(`${''.padStart(9)} +${'-'.repeat(columns)}`);
  lines.push(`${''.padStart(11)}0 min${`${(seconds[seconds.length - 1] / 60).toFixed(0)} min`.padStart(Math.max(columns - 5, 7))}`);
  return lines.join('\n');
}

async function main() {
  const { session } = await screen.openProgramScreen();
  const id = program.findWindow('Quillora');
  const root = Number(/= (\d+)/.exec(program.tool('xprop', ['-id', id, '_NET_WM_PID']) ?? '')?.[1]);
  const counts = { sheets: 0, stills: 0, locks: 0, scrollSeconds: 0, missed: 0 };
  const misses = new Map();
  const started = Date.now();
  const elapsed = () => (Date.now() - started) / 1000;
  const deadline = started + minutes * 60_000;
  let phase = 'start';
  let stderr = [];
  const samples = [];
  const sample = () => samples.push({ seconds: elapsed(), phase, ...pss(root) });
  // A sample closes each phase, so the change between two samples belongs to one phase.
  const enter = (next) => {
    sample();
    phase = next;
  };
  sample();
  const sampler = setInterval(sample, sampleSeconds * 1000);

  const fullscreen = () => program.windowState(id).includes('_NET_WM_STATE_FULLSCREEN');
  const origin = () => (fullscreen() ? { x: 0, y: 0 } : program.clientGeometry(id));
  const pageHas = (script) => () => session.execute(`return ${script};`);
  const missed = (what) => {
    counts.missed += 1;
    misses.set(what, (misses.get(what) ?? 0) + 1);
  };
  /** Waits for a state; a state never reached is counted, and the round goes on. */
  const reach = async (probe, what) => {
    try {
      await screen.until(probe, what, 10_000);
      return true;
    } catch {
      missed(what);
      return false;
    }
  };
  const sheetOpen = pageHas(`(() => { const s = document.querySelector('[data-testid="sheet"]');
    return s !== null && Math.abs(s.getBoundingClientRect().top - innerHeight / 2) < 0.5; })()`);
  const sheetGone = pageHas(`document.querySelector('[data-testid="sheet"]') === null`);
  const stillShown = pageHas(`document.querySelector('[data-testid="still"]') !== null`);
  const announced = (text) => pageHas(`document.querySelector('[data-testid="lock-announcement"]')?.textContent === ${JSON.stringify(text)}`);
  const click = async (testId) => {
    const centre = await session.execute(`const e = document.querySelector('[data-testid="${testId}"]');
      if (e === null) return { missing: document.querySelector('[data-testid="sheet"]')?.innerText.slice(0, 40).replace(/\\s+/g, ' ') ?? 'no sheet' };
      e.scrollIntoView({ block: 'nearest' });
      const r = e.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
    if (centre.missing !== undefined) return missed(`the control ${testId} (the sheet shows "${centre.missing}")`);
    const { x, y } = centre;
    const at = origin();
    xdotool('mousemove', at.x + x, at.y + y, 'click', '1');
    await sleep(300);
  };
  /** Opens the sheet, presses what `inside` says, and closes it again. */
  const withSheet = async (inside) => {
    xdotool('key', 'space');
    if (!(await reach(sheetOpen, 'the sheet to open'))) return;
    await inside();
    xdotool('key', 'space');
    await reach(sheetGone, 'the sheet to close');
  };

  try {
    await drive();
  } finally {
    phase = 'end';
    clearInterval(sampler);
    sample();
    stderr = session.stderrLines();
    await session.close();
  }
  report(samples, counts, misses, stderr);

  async function drive() {
    let swatches = [];
    await withSheet(async () => {
      swatches = await session.execute(
        `return [...document.querySelectorAll('[data-testid^="background-#"]')].map((e) => e.dataset.testid);`,
      );
    });
    let swatch = 0;
    let horizontal = false;
    while (Date.now() < deadline) {
      enter('sheet');
      for (let i = 0; phases.has('sheet') && i < sheetsPerRound && Date.now() < deadline; i += 1) {
        swatch = (swatch + 1) % swatches.length;
        await withSheet(() => click(swatches[swatch]));
        counts.sheets += 1;
        if (await reach(stillShown, 'the still')) counts.stills += 1;
      }
      enter('lock');
      for (let i = 0; phases.has('lock') && i < locksPerRound && Date.now() < deadline; i += 1) {
        xdotool('key', 'ctrl');
        await reach(announced('Screen Locked'), 'the lock');
        await reach(async () => fullscreen(), 'fullscreen');
        await sleep(500);
        xdotool('key', 'ctrl');
        await reach(announced('Screen Unlocked'), 'the unlock');
        await sleep(300);
        xdotool('key', 'Escape');
        await reach(async () => !fullscreen(), 'the window');
        counts.locks += 1;
      }
      if (Date.now() >= deadline) break;
      if (!phases.has('scroll')) continue;
      enter(horizontal ? 'scroll-h' : 'scroll-v');
      const direction = horizontal ? 'switch-horizontal' : 'switch-vertical';
      await withSheet(() => click(direction));
      const from = Date.now();
      await sleep(Math.min(scrollSeconds * 1000, Math.max(0, deadline - Date.now())));
      counts.scrollSeconds += (Date.now() - from) / 1000;
      await withSheet(() => click(direction));
      horizontal = !horizontal;
    }
  }
}

function report(samples, counts, misses, stderr) {
  console.log(
    `soak of the real program under Xvfb + openbox, ${minutes} min: ${counts.sheets} sheet openings with a background change ` +
      `(${counts.stills} stills seen), ${counts.locks} lock and unlock cycles with fullscreen, ` +
      `${(counts.scrollSeconds / 60).toFixed(1)} min of endless scrolling; ${counts.missed} states not reached in 10 s`,
  );
  for (const [what, n] of misses) console.log(`  not reached: ${what} ×${n}`);
  console.log('\nmemory (MB) of the program and every process it started, sampled every', sampleSeconds, 's; PSS by kind and in total');
  console.log('(private: pages of these processes alone; anonymous: their heap and stacks, swapped out included)');
  const columns = ['program', 'web', 'network', 'other', 'total', 'private', 'anonymous'];
  console.log(`${'min'.padStart(6)} ${'during'.padEnd(9)} ${columns.map((c) => c.padStart(9)).join(' ')}`);
  for (const s of samples) {
    const cells = columns.map((c) => s[c].toFixed(1).padStart(9)).join(' ');
    console.log(`${(s.seconds / 60).toFixed(1).padStart(6)} ${s.phase.padEnd(9)} ${cells}`);
  }
  console.log('\ntotal PSS over time');
  console.log(plot(samples.map((s) => s.total), samples.map((s) => s.seconds)));
  console.log('\nanonymous memory over time');
  console.log(plot(samples.map((s) => s.anonymous), samples.map((s) => s.seconds)));

  const quarter = meanMinutes * 60;
  const quarters = Math.ceil((samples[samples.length - 1].seconds + 1) / quarter);
  // Which round and which process the anonymous memory grew in: each change between two
  // samples is put down to the phase the later one closes or lies in.
  const kinds = ['program', 'web', 'network', 'other'];
  const byPhase = new Map();
  for (let i = 1; i < samples.length; i += 1) {
    const row = byPhase.get(samples[i].phase) ?? Object.fromEntries(kinds.map((k) => [k, 0]));
    kinds.forEach((k) => (row[k] += samples[i].anonymousByKind[k] - samples[i - 1].anonymousByKind[k]));
    byPhase.set(samples[i].phase, row);
  }
  console.log('\nchange of anonymous memory (MB) by phase and process');
  console.log(`${'phase'.padEnd(9)} ${kinds.map((k) => k.padStart(9)).join(' ')}`);
  for (const [name, row] of byPhase) console.log(`${name.padEnd(9)} ${kinds.map((k) => row[k].toFixed(1).padStart(9)).join(' ')}`);

  console.log(`\nmeans by ${meanMinutes} minutes (MB)`);
  console.log(`${'minutes'.padEnd(9)} ${['PSS', 'private', 'anonymous', ...kinds.map((k) => `anon ${k}`)].map((c) => c.padStart(12)).join(' ')}`);
  for (let q = 0; q < quarters; q += 1) {
    const inside = samples.filter((s) => s.seconds >= q * quarter && s.seconds < (q + 1) * quarter);
    if (inside.length === 0) continue;
    const cells = [
      ...['total', 'private', 'anonymous'].map((c) => mean(inside.map((s) => s[c]))),
      ...kinds.map((k) => mean(inside.map((s) => s.anonymousByKind[k]))),
    ]
      .map((v) => v.toFixed(1).padStart(12))
      .join(' ');
    console.log(`${`${q * meanMinutes}-${(q + 1) * meanMinutes}`.padEnd(9)} ${cells}`);
  }

  // The first half hour against the last (shorter runs: the first half against the second),
  // leaving out the first minute while the page and its caches fill.
  const settled = samples.filter((s) => s.seconds >= 60);
  const end = settled.length > 0 ? settled[settled.length - 1].seconds : 0;
  const span = Math.min(30 * 60, (end - 60) / 2);
  if (settled.length < 4 || span <= 0) {
    console.log('\ntoo short to judge growth after the first minute');
  } else {
    const early = settled.filter((s) => s.seconds < 60 + span);
    const late = settled.filter((s) => s.seconds > end - span);
    const growth = (column) => {
      const from = mean(early.map((s) => s[column]));
      const to = mean(late.map((s) => s[column]));
      return { from, to, text: `${from.toFixed(1)} MB -> ${to.toFixed(1)} MB (${(((to - from) / from) * 100).toFixed(1)} %)` };
    };
    const minutesOf = (seconds) => (seconds / 60).toFixed(0);
    console.log(
      `\nmeans of minutes 1-${minutesOf(60 + span)} (${early.length} samples) against ` +
        `${minutesOf(end - span)}-${minutesOf(end)} (${late.length} samples):`,
    );
    const anonymous = growth('anonymous');
    console.log(`  anonymous ${anonymous.text}`);
    console.log(`  PSS       ${growth('total').text}, peak ${Math.max(...settled.map((s) => s.total)).toFixed(1)} MB`);
    console.log(`  private   ${growth('private').text}`);
    // Judged on anonymous memory: PSS divides each shared page among every process mapping
    // it, and file pages (shared or private) are dropped and read back as other programs need
    // memory, so both swing with the rest of the machine. Heap and stacks are this program's
    // own and only leave by being freed (or swapped, which the figure counts), so a leak shows
    // there and nothing else moves it.
    const grew = (anonymous.to - anonymous.from) / anonymous.from >= 0.05;
    console.log(`goal, growth under 5 % (anonymous memory, first half hour to last): ${grew ? 'NOT met' : 'met'}`);
  }
  // Without a session bus (as on this display) the program says once that only the X screen
  // saver is held off, and a start for tests traces the native scrolling picture ("scroll: ");
  // any other line is a finding.
  const unexpected = stderr.filter((line) => !line.startsWith('keep awake: ') && !line.startsWith('scroll: '));
  console.log(`\nstandard error of the program and the driver: ${stderr.length} lines, ${unexpected.length} unexpected`);
  const distinct = new Map();
  stderr.forEach((line) => distinct.set(line, (distinct.get(line) ?? 0) + 1));
  for (const [line, n] of distinct) console.log(`  ${n > 1 ? `×${n} ` : ''}${line}`);
}

await main();
