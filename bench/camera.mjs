// Figures for bench/camera.sh: screenshots of the 1920 × 1080 screen in Chromium (the 25
// tags of "pattern5" at sizes 40, 60, 80 and 100, and the checkerboard plate without
// markers), filmed by the simulated camera of bench/camera.py.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { runnerImport } from 'vite';

const { module: server } = await runnerImport('./e2e/harness/server.ts');
const { module: harness } = await runnerImport('./e2e/harness/browser.ts');
const { module: fixtures } = await runnerImport('./e2e/harness/fixture.ts');
const { module: plates } = await runnerImport('./ui/screen/plates.ts');

const fixture = await fixtures.buildFixture('e2e/fixtures/screen.tsx');
const site = await server.serveDist(fixture.dir);
const browser = await harness.launchBrowser();
const dir = mkdtempSync(join(tmpdir(), 'quillora-camera-'));
const shots = [];
try {
  const page = await harness.openPage(browser, site.origin + '/', { width: 1920, height: 1080 });
  await page.addStyleTag({ content: '[data-testid="info-text"],[data-testid^="control-"]{visibility:hidden}' });
  const show = async (state, file) => {
    await page.evaluate((partial) => window.setQuilloraState(partial), state);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    writeFileSync(join(dir, file), await page.screenshot({ type: 'png' }));
    return join(dir, file);
  };
  const ids = Array.from({ length: 25 }, (_, i) => i);
  for (const size of [40, 60, 80, 100]) {
    const file = await show({ iconName: 'tag', iconSize: size, markersPattern: 'pattern5', iconColor: '#000000' }, `tags-${size}.png`);
    shots.push({ file, label: `tags, size ${size} (${Math.floor(size / 10)} px cells)`, ids });
  }
  const board = plates.checkerboardLayout(1920, 1080);
  const file = await show({ markersPattern: 'none', backgroundPattern: 'checkerboard' }, 'checkerboard.png');
  shots.push({ file, label: `checkerboard, ${plates.checkerboardSummary(board)}`, corners: [board.columns - 1, board.rows - 1] });
  writeFileSync(join(dir, 'shots.json'), JSON.stringify(shots));

  const lines = execFileSync('/usr/bin/python3', ['bench/camera.py', join(dir, 'shots.json')]).toString('utf8').trim().split('\n');
  console.log('Simulated camera: 30° about each axis (8 sign combinations), 60° lens, 1280 × 720, blur σ = 1 px, noise σ = 2 levels');
  console.log('| Shot on a 1920 × 1080 screen | Detected | Rate |');
  console.log('| --- | ---: | ---: |');
  for (const line of lines) {
    const { label, found, expected } = JSON.parse(line);
    console.log(`| ${label} | ${found} / ${expected} | ${((100 * found) / expected).toFixed(0)} % |`);
  }
} finally {
  await browser.close();
  await site.close();
  fixture.remove();
  rmSync(dir, { recursive: true, force: true });
}
