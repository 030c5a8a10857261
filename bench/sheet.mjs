// Figures for bench/sheet.sh, measured inside the page with requestAnimationFrame: every
// frame interval while the sheet moves, and for each control the time and the number of
// frames from its press to the first frame whose DOM shows the change.
import { loadavg } from 'node:os';
import { runnerImport } from 'vite';

const cycles = Number(process.argv[2] ?? 10);
const { module: server } = await runnerImport('./e2e/harness/server.ts');
const { module: harness } = await runnerImport('./e2e/harness/browser.ts');
const site = await server.serveDist();
const browser = await harness.launchBrowser();

/** Records frame intervals until the sheet has come to rest (open or gone). */
const recordMove = (opening) =>
  new Promise((resolve) => {
    const frames = [];
    let last = performance.now();
    let still = 0;
    const step = (now) => {
      frames.push(now - last);
      last = now;
      const sheet = document.querySelector('[data-testid="sheet"]');
      const atRest = opening
        ? sheet !== null && Math.abs(sheet.getBoundingClientRect().top - innerHeight / 2) < 0.5
        : sheet === null;
      still = atRest ? still + 1 : 0;
      if (still >= 2 || frames.length > 240) resolve(frames.slice(1));
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });

/**
 * Arms a watch: from the next event of the given type, the frames until `probe` (a function
 * body) returns true. The time is taken when the frame's callbacks run, just before paint.
 */
const watchChange = ([type, probe]) =>
  new Promise((resolve) => {
    const changed = new Function(probe);
    addEventListener(
      type,
      () => {
        const t0 = performance.now();
        let frames = 0;
        const step = () => {
          frames += 1;
          if (changed()) resolve({ ms: performance.now() - t0, frames });
          else if (frames < 60) requestAnimationFrame(step);
          else resolve({ ms: NaN, frames });
        };
        requestAnimationFrame(step);
      },
      { capture: true, once: true },
    );
  });

const moves = { open: [], close: [] };
const presses = {};
try {
  const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
  const page = await context.newPage();
  await page.goto(site.origin + '/');
  await page.waitForTimeout(500);
  for (let i = 0; i < cycles; i += 1) {
    for (const [kind, opening] of [['open', true], ['close', false]]) {
      const recording = page.evaluate(recordMove, opening);
      await page.keyboard.press('Space');
      moves[kind].push(...(await recording));
      await page.waitForTimeout(200);
    }
  }

  await page.keyboard.press('Space');
  await page.waitForTimeout(500);
  // The still left by the last closing replaces the live layers until the first write.
  const bg = 'const el = document.querySelector(\'[data-testid="background"]\'); return el && getComputedStyle(el).backgroundColor';
  const controls = [
    ['background swatch', 'background-#0047BB', `${bg} === "rgb(0, 71, 187)"`],
    ['background swatch', 'background-#009933', `${bg} === "rgb(0, 153, 51)"`],
    ['marker type', 'type-ellipse', 'return document.querySelector("[data-marker]")?.textContent !== document.body.dataset.before'],
    ['layout tile', 'tile-pattern5', 'return document.querySelectorAll("[data-marker]").length === 25'],
    ['scroll switch', 'switch-vertical', 'return document.querySelector(\'[data-testid="switch-vertical"]\').getAttribute("aria-checked") === "true"'],
  ];
  for (const [name, testId, probe] of controls) {
    await page.evaluate(() => {
      document.body.dataset.before = document.querySelector('[data-marker]')?.textContent ?? '';
    });
    const watching = page.evaluate(watchChange, ['click', probe]);
    await page.getByTestId(testId).click();
    (presses[name] ??= []).push(await watching);
    await page.waitForTimeout(200);
  }
  // One step of a drag on the size slider, to the marker's new size on screen.
  const slider = await page.getByTestId('marker-size').boundingBox();
  const y = slider.y + slider.height / 2;
  await page.mouse.move(slider.x + slider.width / 2, y);
  await page.mouse.down();
  for (let i = 1; i <= 5; i += 1) {
    const width = 'return document.querySelector("[data-marker]").getBoundingClientRect().width';
    const before = await page.evaluate(new Function(width));
    const watching = page.evaluate(watchChange, ['pointermove', `${width} !== ${before}`]);
    await page.mouse.move(slider.x + slider.width / 2 + i * 20, y);
    (presses['size slider step'] ??= []).push(await watching);
    await page.waitForTimeout(100);
  }
  await page.mouse.up();
  await context.close();
} finally {
  await browser.close();
  await site.close();
}

const row = (cells) => console.log('| ' + cells.join(' | ') + ' |');
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
console.log(`Machine load while measuring (1-minute average): ${loadavg()[0].toFixed(1)}`);
console.log(`Sheet movement, ${cycles} openings and closings, frame intervals in ms (goal: none over 20)`);
row(['Move', 'frames', 'median', 'p95', 'max', 'over 20 ms']);
row(['---', '---:', '---:', '---:', '---:', '---:']);
for (const [kind, frames] of Object.entries(moves)) {
  row([kind, frames.length, pct(frames, 50).toFixed(1), pct(frames, 95).toFixed(1), Math.max(...frames).toFixed(1),
    frames.filter((f) => f > 20).length]);
}
console.log('\nPress (click, or slider move) to the first frame showing the change (goal: the next frame)');
row(['Control', 'ms', 'frames (1 = next frame)']);
row(['---', '---:', '---:']);
for (const [name, results] of Object.entries(presses)) {
  for (const r of results) row([name, r.ms.toFixed(1), r.frames]);
}
