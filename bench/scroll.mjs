// Figures for bench/scroll.sh: frame intervals, measured inside the page with
// requestAnimationFrame, during SECONDS of continuous wheel scrolling of "pattern5"
// (225 markers on the surface) in each direction, and how many recentering jumps happened.
import { loadavg } from 'node:os';
import { runnerImport } from 'vite';

const seconds = Number(process.argv[2] ?? 3);
const { module: server } = await runnerImport('./e2e/harness/server.ts');
const { module: harness } = await runnerImport('./e2e/harness/browser.ts');
const site = await server.serveDist();
const browser = await harness.launchBrowser();

/** Frame intervals and scroll offsets, one per frame, for `ms` milliseconds. */
const recordFrames = (ms) =>
  new Promise((resolve) => {
    const surface = document.querySelector('[data-testid="scroll-surface"]');
    const frames = [];
    const offsets = [];
    const start = performance.now();
    let last = start;
    const step = (now) => {
      frames.push(now - last);
      offsets.push(surface.scrollTop + surface.scrollLeft);
      last = now;
      if (now - start < ms) requestAnimationFrame(step);
      else resolve({ frames: frames.slice(1), offsets });
    };
    requestAnimationFrame(step);
  });

const results = [];
try {
  for (const [axis, toggle, wheel] of [
    ['vertical', 'switch-vertical', [0, 120]],
    ['horizontal', 'switch-horizontal', [120, 0]],
  ]) {
    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    await page.goto(site.origin + '/');
    // The key listener is in place once the script has taken the page over.
    await page.waitForSelector('style#quillora-hidden-scrollbars', { state: 'attached' });
    await page.keyboard.press('Space');
    await page.waitForTimeout(400);
    await page.getByTestId('tile-pattern5').click();
    await page.getByTestId(toggle).click();
    await page.keyboard.press('Space');
    await page.waitForTimeout(600);
    await page.mouse.move(960, 540);
    const markers = await page.locator('[data-marker]').count();
    const recording = page.evaluate(recordFrames, seconds * 1000);
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      await page.mouse.wheel(...wheel);
      await page.waitForTimeout(8);
    }
    const { frames, offsets } = await recording;
    let jumps = 0;
    for (let i = 1; i < offsets.length; i += 1) if (offsets[i] < offsets[i - 1]) jumps += 1;
    const spacing = axis === 'vertical' ? 1080 : 1920;
    results.push({ axis, markers, frames, jumps, travelled: offsets.at(-1) - offsets[0] + jumps * 2 * spacing });
    await context.close();
  }
} finally {
  await browser.close();
  await site.close();
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.ceil((p / 100) * xs.length) - 1)];
const ms = (x) => x.toFixed(1);
const row = (cells) => console.log('| ' + cells.join(' | ') + ' |');
console.log(`Wheel scrolling of "pattern5" for ${seconds} s at 1920 × 1080 (goal: no frame over 20 ms); load average ${loadavg()[0].toFixed(1)}`);
row(['direction', 'markers', 'frames', 'median ms', 'p99 ms', 'max ms', 'frames > 20 ms', 'jumps', 'px scrolled']);
row(['---', '---:', '---:', '---:', '---:', '---:', '---:', '---:', '---:']);
for (const r of results) {
  row([r.axis, r.markers, r.frames.length, ms(pct(r.frames, 50)), ms(pct(r.frames, 99)), ms(Math.max(...r.frames)), r.frames.filter((f) => f > 20).length, r.jumps, r.travelled]);
}
