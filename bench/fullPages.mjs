// Figures for bench/full-pages.sh. For each count of PAGES (1 4 8 16 32; 16 and 32 only with 8
// cores or more), a fresh hub (the real program) and that many Chromium pages joined to it as
// phones (390 × 844 at ratio 3), their windows side by side on one display; the pages past
// the 12th reach the hub through relays, so that the hub sees them from addresses of their own. Each trial
// sends one OSC datagram, /quillora/background, and takes the first frame after it in every
// page's window (bench/damage.c): the time until the last page has drawn the change. The pages'
// own stamps (the hub's message arrived, the frame after it painted) show where it went.
// Usage: node bench/fullPages.mjs DAMAGE_PROGRAM LABEL (on a display of tools/with-display.sh).
import { cpus } from 'node:os';
import {
  epoch, firstAfter, joinCode, joinPhone, launchPhones, loadLine, machineLoad, monotonic, oscSender, oscString, pageTimes,
  program, relay, settled, sleep, startDisplay, startHub, stats, tableHead, tableRow, watchFrames, writeFigures,
} from './setHub.mjs';

const [damageProgram, label = 'free'] = process.argv.slice(2);
const trials = Number(process.env.TRIALS ?? 20);
// /quillora/phone-*/background leaves the hub's own window out, to see what its repaint costs the pages.
const address = process.env.ADDRESS ?? '/quillora/background';
const cores = cpus().length;
const counts = (process.env.PAGES ?? '1 4 8 16 32').split(/\s+/).filter(Boolean).map(Number)
  .filter((count) => count <= 8 || cores >= 8);
const windowSize = { width: 508, height: 929 }; // Chromium's window around a 390 × 844 page
const columns = 8;
// Pages beyond these reach the hub through relays (bench/setHub.mjs), leaving room among the
// 16 connections the hub takes from one address for the pages' own HTTP connections.
const direct = 12;

/** "#rrggbb" of a point of each window clear of the markers and the hint. */
function shownColours(ids, env) {
  const screen = program.grabScreen(env);
  return ids.map((id) => {
    const area = program.clientGeometry(id, env);
    const [r, g, b] = screen.at(Math.round(area.x + area.width / 4), Math.round(area.y + area.height * 0.4));
    return `#${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`;
  });
}

const start = machineLoad();
console.log(`${label}: joined Chromium pages, ${address}, ${trials} trials each; at start: ${loadLine(start)}`);
const send = await oscSender();
const colours = ['#0047bb', '#ff0000', '#ffffff'];
const figures = { label, address, cores, trials, counts: {} };
const maxCount = Math.max(...counts);
const display = await startDisplay(windowSize.width * Math.min(columns, maxCount), windowSize.height * Math.ceil(maxCount / columns));
console.log(tableHead('OSC packet -> every page (ms)'));
for (const count of counts) {
  const hub = await startHub();
  const browser = await launchPhones(display.env);
  const code = await joinCode(hub);
  const phones = [];
  for (let i = 0; i < count; i += 1) {
    const at = { x: (i % columns) * windowSize.width, y: Math.floor(i / columns) * windowSize.height };
    const port = i < direct ? hub.ports.http : (await relay(hub, i)).port;
    phones.push(await joinPhone(browser, hub, code, display.env, { at, port }));
  }
  await sleep(2000);
  const watched = phones.map((phone) => watchFrames(damageProgram, phone.window, display.env));
  await sleep(500);
  await settled(watched);
  const rows = [];
  for (let i = 0; i < trials; i += 1) {
    const colour = colours[i % colours.length];
    const sentAt = monotonic();
    const sentEpoch = epoch();
    send(hub, oscString(address, colour));
    let seen;
    for (;;) {
      seen = firstAfter(watched, sentAt);
      if (seen.every((time) => time !== undefined) || monotonic() - sentAt > 5000) break;
      await sleep(1);
    }
    const shown = seen.map((time) => (time === undefined ? NaN : time - sentAt));
    const pages = await Promise.all(phones.map((phone) => pageTimes(phone.page, colour, sentEpoch)));
    const arrived = pages.map((p) => p?.arrived ?? NaN);
    rows.push({ colour, first: Math.min(...shown), last: Math.max(...shown), shown, arrived,
      arrivedLast: Math.max(...arrived), paintedLast: Math.max(...pages.map((p) => p?.painted ?? NaN)) });
    await settled(watched);
  }
  const shownAtEnd = shownColours(phones.map((phone) => phone.window), display.env);
  const wrong = shownAtEnd.filter((c) => c !== rows.at(-1).colour).length;
  figures.counts[count] = {
    last: stats(rows.map((r) => r.last)),
    first: stats(rows.map((r) => r.first)),
    arrivedLast: stats(rows.map((r) => r.arrivedLast)),
    paintedLast: stats(rows.map((r) => r.paintedLast)),
    wrongAtEnd: wrong,
    rows,
  };
  console.log(tableRow(`${count} page${count > 1 ? 's' : ''}: last page's window`, figures.counts[count].last));
  console.log(tableRow('  first page\'s window', figures.counts[count].first));
  console.log(tableRow('  last page: hub\'s message arrived', figures.counts[count].arrivedLast));
  console.log(tableRow('  last page: frame painted (stamp)', figures.counts[count].paintedLast));
  if (count > direct) {
    // Whether the relays, in this process, are what holds the last pages back.
    const lastOf = (from, to) => stats(rows.map((r) => Math.max(...r.arrived.slice(from, to))));
    figures.counts[count].arrivedLastDirect = lastOf(0, direct);
    figures.counts[count].arrivedLastRelayed = lastOf(direct, count);
    console.log(tableRow(`  message arrived, last of pages 1-${direct}`, figures.counts[count].arrivedLastDirect));
    console.log(tableRow(`  message arrived, last of pages ${direct + 1}-${count}`, figures.counts[count].arrivedLastRelayed));
  }
  if (wrong > 0) console.log(`  ${wrong} page${wrong > 1 ? 's' : ''} showed another colour at the end`);
  watched.forEach((w) => w.stop());
  await browser.close();
  hub.stop();
  await sleep(1000);
}
const end = machineLoad(start.ticks);
if (figures.counts[8]) {
  const p95 = figures.counts[8].last.p95;
  console.log(`goal, 8 pages within 150 ms p95: ${p95 <= 150 ? 'met' : 'missed'} (${p95.toFixed(1)} ms, ${label})`);
}
console.log(`at end: ${loadLine(end)}`);
writeFigures(`full-pages-${label}`, { load: { start, end }, ...figures });
process.exit(0);
