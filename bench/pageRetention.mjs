// Figures for bench/page-retention.sh: what the page keeps from rounds of a shooting day, in
// Chromium under a stand-in for the host's bridge (so the page takes its program paths: the
// host reports, the still sent for the shot log, fullscreen through the host). Each round is
// the soak's: sheet openings with a background change (a still each), lock and unlock cycles
// in and out of fullscreen, and a spell of endless scrolling. After every block of rounds the
// garbage is collected and the page's DOM nodes (detached ones included), event listeners,
// documents, JavaScript heap and timeline entries are read through the DevTools protocol. What
// the page holds for good grows from block to block; warm-up (compiled code, caches) levels off.
// Usage: bench/page-retention.sh [rounds (30)] [rounds per block (5)]
import { loadavg } from 'node:os';
import { runnerImport } from 'vite';

const rounds = Number(process.argv[2] ?? 30);
const block = Number(process.argv[3] ?? 5);
const sheetsPerRound = 10;
const locksPerRound = 7;
const scrollMs = 1500;
const { module: server } = await runnerImport('./e2e/harness/server.ts');
const { module: harness } = await runnerImport('./e2e/harness/browser.ts');
const { module: fakeHost } = await runnerImport('./e2e/fakeHost.ts');
const site = await server.serveDist();
const browser = await harness.launchBrowser();

try {
  const page = await fakeHost.openWithHost(browser, site.origin);
  const devtools = await page.context().newCDPSession(page);
  await devtools.send('HeapProfiler.enable');

  // Every wait yields a handle to a plain value: a handle to an element would keep it alive.
  const until = (test, arg) => page.waitForFunction(test, arg).then((handle) => handle.dispose());
  const sheetOpen = () =>
    until(() => {
      const sheet = document.querySelector('[data-testid="sheet"]');
      return sheet !== null && Math.abs(sheet.getBoundingClientRect().top - innerHeight / 2) < 0.5;
    });
  const sheetGone = () => until(() => document.querySelector('[data-testid="sheet"]') === null);
  const stillShown = () => until(() => document.querySelector('[data-testid="still"]') !== null);
  const announced = (text) => until((t) => document.querySelector('[data-testid="lock-announcement"]')?.textContent === t, text);
  const press = async (testId) => {
    const box = await page.getByTestId(testId).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  };
  const withSheet = async (inside) => {
    await page.keyboard.press('Space');
    await sheetOpen();
    await inside();
    await page.keyboard.press('Space');
    await sheetGone();
  };

  let swatches = [];
  await withSheet(async () => {
    swatches = await page.evaluate(() => [...document.querySelectorAll('[data-testid^="background-#"]')].map((e) => e.dataset.testid));
  });
  let swatch = 0;
  let horizontal = false;
  const round = async () => {
    for (let i = 0; i < sheetsPerRound; i += 1) {
      swatch = (swatch + 1) % swatches.length;
      await withSheet(() => press(swatches[swatch]));
      await stillShown();
    }
    for (let i = 0; i < locksPerRound; i += 1) {
      await page.keyboard.press('ControlLeft');
      await announced('Screen Locked');
      await page.keyboard.press('ControlLeft');
      await announced('Screen Unlocked');
      await page.keyboard.press('Escape');
    }
    const direction = horizontal ? 'switch-horizontal' : 'switch-vertical';
    await withSheet(() => press(direction));
    await page.waitForTimeout(scrollMs);
    await withSheet(() => press(direction));
    await stillShown();
    horizontal = !horizontal;
  };

  const read = async (done) => {
    // The stand-in bridge's own record of calls is the bench's, not the page's.
    await page.evaluate(() => (window.__fakeHost.calls.length = 0));
    for (let i = 0; i < 3; i += 1) await devtools.send('HeapProfiler.collectGarbage');
    const heap = await devtools.send('Runtime.getHeapUsage');
    const dom = await devtools.send('Memory.getDOMCounters');
    const page_ = await page.evaluate(() => ({
      measures: performance.getEntriesByType('measure').length,
      entries: performance.getEntries().length,
    }));
    return { done, heapKb: heap.usedSize / 1024, nodes: dom.nodes, listeners: dom.jsEventListeners, documents: dom.documents, ...page_ };
  };

  const rows = [await read(0)];
  for (let done = 1; done <= rounds; done += 1) {
    await round();
    if (done % block === 0 || done === rounds) rows.push(await read(done));
  }

  console.log(
    `What the page keeps, Chromium with a stand-in host bridge: rounds of ${sheetsPerRound} sheet openings with a background ` +
      `change, ${locksPerRound} lock cycles and ${scrollMs / 1000} s of endless scrolling; load average ${loadavg()[0].toFixed(1)}`,
  );
  const columns = ['rounds', 'heap KB', 'nodes', 'listeners', 'documents', 'measures', 'entries'];
  console.log(columns.map((c) => c.padStart(10)).join(' '));
  for (const r of rows) {
    console.log([r.done, r.heapKb.toFixed(0), r.nodes, r.listeners, r.documents, r.measures, r.entries].map((v) => String(v).padStart(10)).join(' '));
  }
  // From the end of the first block, once the page has built everything it keeps.
  const [from, to] = [rows[1], rows[rows.length - 1]];
  const per = (key) => ((to[key] - from[key]) / Math.max(1, to.done - from.done)).toFixed(1);
  console.log(
    `per round from round ${from.done} to ${to.done}: heap ${per('heapKb')} KB, nodes ${per('nodes')}, ` +
      `listeners ${per('listeners')}, documents ${per('documents')}, timeline entries ${per('entries')}`,
  );
} finally {
  await browser.close();
  await site.close();
}
