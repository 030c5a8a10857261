// Figures for bench/bundle.sh. Sizes come from dist-web/; timings from Chromium loading the
// start page from the e2e static server (same paths and fallbacks as the host).
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { constants, brotliCompressSync } from 'node:zlib';
import { runnerImport } from 'vite';

const dist = 'dist-web';
const runs = Number(process.argv[2] ?? 7);
const reference = { served: 2_565_031, stored: 526_916 };

const files = readdirSync(dist, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => join(entry.parentPath, entry.name));
const brotli = (bytes) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const sized = files.map((file) => {
  const bytes = readFileSync(file);
  return { key: '/' + relative(dist, file), raw: bytes.length, brotli: brotli(bytes) };
});

const html = readFileSync(join(dist, 'index.html'), 'utf8');
const scriptKey = /<script type="module" src="\.(\/[^"]+)"/.exec(html)?.[1];
const script = sized.find((entry) => entry.key === scriptKey);
if (!script) throw new Error('the start page names no interface script');

const fmt = (n) => n.toLocaleString('en-US');
const row = (cells) => console.log('| ' + cells.join(' | ') + ' |');
row(['What', 'Served (raw) bytes', 'Stored (brotli) bytes', 'Reference served', 'Reference stored', 'Share of reference (raw)']);
row(['---', '---:', '---:', '---:', '---:', '---:']);
row([`interface script ${script.key}`, fmt(script.raw), fmt(script.brotli), fmt(reference.served), fmt(reference.stored),
  `1/${Math.round(reference.served / script.raw)}`]);
for (const entry of sized.filter((e) => e.key.endsWith('.js') && e !== script)) {
  row([`other script ${entry.key}`, fmt(entry.raw), fmt(entry.brotli), '', '', '']);
}
const total = sized.reduce((sum, e) => ({ raw: sum.raw + e.raw, brotli: sum.brotli + e.brotli }), { raw: 0, brotli: 0 });
row([`all content, ${sized.length} files`, fmt(total.raw), fmt(total.brotli), '', '', '']);
// A phone's first visit fetches the page, then the offline worker and every file it caches;
// the control page is a station's and stays out of it.
const firstVisitLimit = 100_000;
const cachedFiles = JSON.parse(/const files = (\[.*\]);/.exec(readFileSync(join(dist, 'sw.js'), 'utf8'))[1]);
const visited = new Set(['/sw.js', ...cachedFiles.map((file) => file.slice(1))]);
const firstVisit = sized.filter((e) => visited.has(e.key)).reduce((sum, e) => sum + e.brotli, 0);
console.log(`\nfirst visit in a browser (the page, the offline worker and what it caches, brotli): ${fmt(firstVisit)} bytes, ` +
  `${firstVisit < firstVisitLimit ? 'under' : 'OVER'} the ${fmt(firstVisitLimit)} byte goal`);

const { module: server } = await runnerImport('./e2e/harness/server.ts');
const { module: browserHarness } = await runnerImport('./e2e/harness/browser.ts');
const site = await server.serveDist();
const browser = await browserHarness.launchBrowser();
const samples = [];
const withoutScript = [];
const paintTimes = (key) => {
  const paint = (name) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
  const scriptEnd = performance.getEntriesByType('resource').find((r) => r.name.endsWith(key))?.responseEnd ?? NaN;
  return { firstPaint: paint('first-paint'), contentful: paint('first-contentful-paint'), scriptEnd, hydrated: window.quilloraHydratedAt ?? NaN };
};
try {
  for (let i = 0; i < runs; i += 1) {
    // The same page with scripts switched off: what paints without the interface script.
    const bare = await browser.newContext({ viewport: { width: 1920, height: 1080 }, javaScriptEnabled: false });
    const barePage = await bare.newPage();
    await barePage.goto(site.origin + '/');
    const cdp = await bare.newCDPSession(barePage);
    await cdp.send('Runtime.enable');
    const { result } = await cdp.send('Runtime.evaluate', {
      expression: "performance.getEntriesByName('first-paint')[0]?.startTime ?? -1",
      returnByValue: true,
    });
    withoutScript.push({ firstPaint: result.value });
    await bare.close();

    const context = await browser.newContext({ viewport: { width: 1920, height: 1080 } });
    const page = await context.newPage();
    // The main screen adds its scrollbar rule from an effect, i.e. once it has taken the
    // pre-rendered page over.
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        if (document.getElementById('quillora-hidden-scrollbars')) {
          window.quilloraHydratedAt = performance.now();
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(site.origin + '/');
    await page.waitForFunction(() => window.quilloraHydratedAt !== undefined);
    samples.push(await page.evaluate(paintTimes, script.key));
    await context.close();
  }
} finally {
  await browser.close();
  await site.close();
}

const median = (key, of = samples) => {
  const values = of.map((s) => s[key]).sort((a, b) => a - b);
  return values[Math.floor(values.length / 2)];
};
console.log('');
row(['Navigation to (ms, median of ' + runs + ')', 'first paint', 'first contentful paint', 'script received', 'hydrated']);
row(['---', '---:', '---:', '---:', '---:']);
row(['start page, 1920 × 1080', ...['firstPaint', 'contentful', 'scriptEnd', 'hydrated'].map((k) => median(k).toFixed(1))]);
row(['the same with scripts off', median('firstPaint', withoutScript).toFixed(1), '', '', '']);
const early = samples.filter((s) => s.firstPaint < s.scriptEnd).length;
console.log(`\nfirst paint before the script had even arrived (so before it ran): ${early} of ${runs} loads`);
