// Figures for bench/joined-latency.sh. A hub (the real program, its window on a display of its
// own) and a phone joined to it (a Chromium page, 390 × 844 at ratio 3, its window on another
// display); each trial sends one OSC datagram, /quillora/background, which reaches both, and
// takes for each the first frame of its X window after the send (bench/damage.c): the same
// observer on both sides. The page also stamps, in itself, when the hub's message arrived, when
// its handler had run, and the next animation frame and the task after it (the paint).
// Usage: node bench/joinedLatency.mjs DAMAGE_PROGRAM (on a display of tools/with-display.sh).
import {
  epoch, firstAfter, joinCode, joinPhone, launchPhones, loadLine, machineLoad, monotonic, oscSender, oscString, pageTimes,
  program, settled, sleep, startDisplay, startHub, stats, tableHead, tableRow, watchFrames, writeFigures,
} from './setHub.mjs';

/** "#rrggbb" at a point of the window clear of the markers and the hint, from the screen's pixels. */
function shownColour(id, env) {
  const area = program.clientGeometry(id, env);
  const [r, g, b] = program.grabScreen(env).at(Math.round(area.x + area.width / 4), Math.round(area.y + area.height * 0.4));
  return `#${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

const [damageProgram] = process.argv.slice(2);
const trials = Number(process.env.TRIALS ?? 20);
const start = machineLoad();
console.log(`joined-page latency, ${trials} trials; at start: ${loadLine(start)}`);

const hub = await startHub();
const phoneDisplay = await startDisplay(1280, 1000);
const browser = await launchPhones(phoneDisplay.env);
const phone = await joinPhone(browser, hub, await joinCode(hub), phoneDisplay.env);
await sleep(2000);
const desktopFrames = watchFrames(damageProgram, hub.window, hub.env);
const phoneFrames = watchFrames(damageProgram, phone.window, phoneDisplay.env);
const send = await oscSender();
await sleep(500);
await settled([desktopFrames, phoneFrames]);

const colours = ['#0047bb', '#ff0000', '#ffffff'];
const rows = [];
for (let i = 0; i < trials; i += 1) {
  const colour = colours[i % colours.length];
  const sentAt = monotonic();
  const sentEpoch = epoch();
  send(hub, oscString('/quillora/background', colour));
  let seen;
  for (;;) {
    seen = firstAfter([desktopFrames, phoneFrames], sentAt);
    if (seen.every((time) => time !== undefined) || monotonic() - sentAt > 5000) break;
    await sleep(1);
  }
  const [desktop, phoneShown] = seen.map((time) => (time === undefined ? NaN : time - sentAt));
  rows.push({ colour, desktop, phone: phoneShown, page: await pageTimes(phone.page, colour, sentEpoch) });
  await settled([desktopFrames, phoneFrames]);
  // Both windows show the colour sent (a point clear of the markers and the hint).
  rows.at(-1).shown = [[hub.window, hub.env], [phone.window, phoneDisplay.env]].map(([id, env]) => shownColour(id, env));
}
const wrong = rows.filter((r) => r.shown.some((c) => c !== r.colour));
if (wrong.length > 0) console.log(`${wrong.length} trials ended with another colour shown: ${JSON.stringify(wrong.map((r) => [r.colour, r.shown]))}`);
const end = machineLoad(start.ticks);

const figures = {
  desktop: stats(rows.map((r) => r.desktop)),
  phone: stats(rows.map((r) => r.phone)),
  ratio: stats(rows.map((r) => r.phone / r.desktop)),
  page: Object.fromEntries(['arrived', 'handled', 'frame', 'painted'].map((name) => [name, stats(rows.map((r) => r.page?.[name] ?? NaN))])),
};
console.log(tableHead('OSC packet -> window frame (ms)'));
console.log(tableRow('desktop plate (the hub\'s window)', figures.desktop));
console.log(tableRow('joined phone page (its window)', figures.phone));
console.log(tableRow('phone / desktop, per trial', figures.ratio));
console.log(tableHead('\nin the phone page (ms after the send)'));
console.log(tableRow('hub\'s message arrived', figures.page.arrived));
console.log(tableRow('a task queued on arrival ran', figures.page.handled));
console.log(tableRow('next animation frame', figures.page.frame));
console.log(tableRow('after that frame (painted)', figures.page.painted));
const goal = { median: figures.phone.median <= 1.5 * figures.desktop.median, p95: figures.phone.p95 <= 1.5 * figures.desktop.p95 };
console.log(`goal, phone within 1.5 x desktop: median ${goal.median ? 'met' : 'missed'} ` +
  `(${figures.phone.median?.toFixed(1)} vs ${(1.5 * figures.desktop.median).toFixed(1)}), p95 ${goal.p95 ? 'met' : 'missed'} ` +
  `(${figures.phone.p95?.toFixed(1)} vs ${(1.5 * figures.desktop.p95).toFixed(1)})`);
console.log(`at end: ${loadLine(end)}`);
writeFigures('joined-latency', { trials, load: { start, end }, ...figures, goal, rows });
await browser.close();
process.exit(0);
