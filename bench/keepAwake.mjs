// Figures for bench/keepAwake.sh: the stand-in hub of the browser tests serves the device
// page; each round joins a phone, locks it from the hub and measures the browser's processes
// (all children of this one) over the same quiet time, kept awake one way or the other.
import { readFileSync } from 'node:fs';
import { runnerImport } from 'vite';
import { processTree } from './processTree.mjs';

const seconds = Number(process.env.HOLD_SECONDS ?? 10);
const rounds = Number(process.env.ROUNDS ?? 3);
const { module: hubHarness } = await runnerImport('./e2e/harness/standInHub.ts');
const { module: browserHarness } = await runnerImport('./e2e/harness/browser.ts');

const ticks = 100; // USER_HZ on Linux
/** Processor seconds and resident kilobytes of every process this one started. */
function usage() {
  let cpu = 0;
  let rss = 0;
  for (const pid of processTree(process.pid).filter((pid) => pid !== process.pid)) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      cpu += (Number(fields[11]) + Number(fields[12])) / ticks;
      rss += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return { cpu, rss };
}

const grantingWakeLock = `Object.defineProperty(Navigator.prototype, 'wakeLock', { configurable: true, get: () => ({
  request: () => Promise.resolve({ release: () => Promise.resolve(), addEventListener() {} }) }) });`;
const iPhone = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1';
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const browser = await browserHarness.launchBrowser(['--host-resolver-rules=MAP hub.test 127.0.0.1']);
const results = { video: [], 'wake-lock': [] };
try {
  for (let round = 0; round < rounds; round += 1) {
    for (const by of ['video', 'wake-lock']) {
      const hub = await hubHarness.startStandInHub();
      const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true, userAgent: iPhone });
      try {
        const page = await context.newPage();
        if (by === 'wake-lock') await page.addInitScript(grantingWakeLock);
        const origin = by === 'video' ? `http://hub.test:${hub.port}` : hub.origin;
        await page.goto(`${origin}/join/${hub.code}`, { waitUntil: 'load' });
        await page.getByTestId('join-name-next').click();
        await page.getByTestId('join-skip').click();
        await page.waitForFunction(() => document.documentElement.dataset.deviceLink === 'online');
        hub.message({ locked: true });
        await page.waitForFunction((want) => document.documentElement.dataset.keepAwake === want, by);
        // The lock's message fades first: only the held plate is measured.
        await sleep(3000);
        const before = usage();
        await sleep(seconds * 1000);
        const after = usage();
        results[by].push({ cpuPerSecond: (after.cpu - before.cpu) / seconds, rss: after.rss });
      } finally {
        await context.close();
        await hub.close();
      }
    }
  }
} finally {
  await browser.close();
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(`| Held by | processor ms per second (median of ${rounds}) | browser memory, MB (median) |`);
console.log('| --- | ---: | ---: |');
for (const [by, rows] of Object.entries(results)) {
  console.log(`| ${by} | ${(median(rows.map((r) => r.cpuPerSecond)) * 1000).toFixed(1)} | ${(median(rows.map((r) => r.rss)) / 1024).toFixed(0)} |`);
}
