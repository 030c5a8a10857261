// Figures for bench/capture.sh: how long the capture of the 1920 × 1080 screen takes (the
// page's own "quillora-capture" measure: reading the layout and drawing the canvas that is
// the still) and how long until the still is on the screen, for "pattern5" with a font
// glyph and with a drawn glyph, at device-pixel ratios 1 and 2. Each capture is provoked the
// way a person does it: a marker colour change in the sheet, then closing it.
import { loadavg } from 'node:os';
import { runnerImport } from 'vite';
import { captureCells, captureColumns, captureTimes, stillsShownCount, watchStills } from './captureWatch.mjs';

const runs = Number(process.argv[2] ?? 10);
const { module: server } = await runnerImport('./e2e/harness/server.ts');
const { module: harness } = await runnerImport('./e2e/harness/browser.ts');
const site = await server.serveDist();
const browser = await harness.launchBrowser();

const results = [];
try {
  for (const ratio of [1, 2]) {
    for (const glyph of ['add', 'square']) {
      const context = await browser.newContext({ viewport: { width: 1920, height: 1080 }, deviceScaleFactor: ratio });
      const page = await context.newPage();
      await page.goto(site.origin + '/');
      // The key listener is in place once the script has taken the page over.
      await page.waitForSelector('style#quillora-hidden-scrollbars', { state: 'attached' });
      await page.evaluate(() => document.fonts.ready.then(() => undefined));
      await page.evaluate(watchStills);
      await page.keyboard.press('Space');
      await page.waitForTimeout(400);
      await page.getByTestId('tile-pattern5').click();
      await page.getByTestId(`type-${glyph}`).click();
      for (let i = 0; i <= runs; i += 1) {
        if (i > 0) {
          await page.keyboard.press('Space');
          await page.waitForTimeout(400);
        }
        await page.getByTestId(i % 2 ? 'marker-#ffffff' : 'marker-#000000').click();
        await page.keyboard.press('Space');
        await page.waitForFunction(`${stillsShownCount} > ${i}`);
      }
      results.push({ ratio, glyph, times: await page.evaluate(captureTimes) });
      await context.close();
    }
  }
} finally {
  await browser.close();
  await site.close();
}

const row = (cells) => console.log('| ' + cells.join(' | ') + ' |');
console.log(`Capture of the 1920 × 1080 screen, "pattern5", ${runs} runs each (goal: under 60 ms at ratio 1); load average ${loadavg()[0].toFixed(1)}`);
row(['ratio', 'glyph', ...captureColumns]);
row(['---:', '---', ...captureColumns.map(() => '---:')]);
for (const r of results) row([r.ratio, r.glyph, ...captureCells(r.times)]);
