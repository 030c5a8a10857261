// Capture speed in the real program: the same "quillora-capture" measure as bench/capture.mjs,
// read through an automation start (WebKitWebDriver), for "pattern5" with a font glyph and a
// drawn glyph, fullscreen on a display of 1920 × 1080 (ratio 1) and 3840 × 2160 with
// GDK_SCALE=2 (ratio 2). Each capture is provoked as a person does it: Space opens the sheet,
// a marker colour is pressed, Space closes it. Usage: node bench/capture-program.mjs [RUNS]
// (on a display of tools/with-display.sh, with QUILLORA_PROGRAM set; bench/capture.sh does both).
import { loadavg } from 'node:os';
import { runnerImport } from 'vite';
import { captureCells, captureColumns, captureTimes, stillsShownCount, watchStills } from './captureWatch.mjs';

const runs = Number(process.argv[2] ?? 10);
const { module: program } = await runnerImport('./e2e/program/harness/program.ts');
const { module: webdriver } = await runnerImport('./e2e/program/harness/webdriver.ts');

const space = `window.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', code: 'Space', bubbles: true }));`;
const sleep = (session, ms) => session.executeAsync(`setTimeout(arguments[arguments.length - 1], ${ms});`);

/** One capture: open the sheet, press a marker colour, close it, wait for the still. */
async function oneCapture(session, colour) {
  const count = await session.execute(`return ${stillsShownCount};`);
  await session.execute(`${space} return null;`);
  await sleep(session, 600);
  await session.execute(`document.querySelector('[data-testid="marker-${colour}"]').click(); ${space} return null;`);
  for (;;) {
    await sleep(session, 100);
    const done = await session.execute(`return ${stillsShownCount} > ${count};`);
    if (done) return;
  }
}

async function measure(env, glyph) {
  const session = await webdriver.startSession(program.programPath, {
    env,
    args: ['--fullscreen', '--layout', 'pattern5', '--glyph', glyph],
  });
  try {
    await sleep(session, 1500);
    await session.execute(`${watchStills} return null;`);
    for (let i = 0; i <= runs; i += 1) await oneCapture(session, i % 2 ? '#ffffff' : '#000000');
    return await session.execute(`return { times: ${captureTimes}, ratio: window.devicePixelRatio, size: [innerWidth, innerHeight] }`);
  } finally {
    await session.close();
  }
}

const results = [];
for (const [ratio, width, height] of [[1, 1920, 1080], [2, 3840, 2160]]) {
  const display = await program.startDisplay(width, height);
  try {
    const env = program.privateEnv({ ...display.env, GDK_SCALE: String(ratio) });
    for (const glyph of ['add', 'square']) results.push({ glyph, ...(await measure(env, glyph)) });
  } finally {
    display.stop();
  }
}

const row = (cells) => console.log('| ' + cells.join(' | ') + ' |');
console.log(`Capture in the real program, "pattern5", ${runs} runs each (goal: under 60 ms at 1920 × 1080, ratio 1); load average ${loadavg()[0].toFixed(1)}`);
row(['ratio', 'window', 'glyph', ...captureColumns]);
row(['---:', '---', '---', ...captureColumns.map(() => '---:')]);
for (const r of results) row([r.ratio, r.size.join(' × '), r.glyph, ...captureCells(r.times)]);
