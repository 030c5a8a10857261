// Writes the offline worker (sw.js) into a built site: serviceWorker.js with the list of
// every other file of the site in front, and a version that is a digest of them all, so any
// change to any file gives the worker a new cache. Left out is what a phone running the web
// app never asks for: the control page and the script it alone loads (a plate's HTTP server
// gives them), the manifest's icons that no page names, which only a browser installing
// the app fetches, online, and the scripts only a joined device's page loads (its hub serves
// them).
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const template = join(dirname(fileURLToPath(import.meta.url)), 'serviceWorker.js');

const controlPage = 'control.html';

/** The control page and the scripts it names, relative to the site. */
function controlFiles(site) {
  const page = join(site, controlPage);
  if (!existsSync(page)) return [];
  const scripts = [...readFileSync(page, 'utf8').matchAll(/<script[^>]* src="\.\/([^"]+)"/g)].map((found) => found[1]);
  return [controlPage, ...scripts];
}

/** The manifest's icons that the start page does not name, relative to the site. */
function installerIcons(site) {
  const manifest = join(site, 'manifest.json');
  const start = join(site, 'index.html');
  if (!existsSync(manifest) || !existsSync(start)) return [];
  const page = readFileSync(start, 'utf8');
  return JSON.parse(readFileSync(manifest, 'utf8'))
    .icons.map((icon) => icon.src)
    .filter((src) => src.startsWith('./') && !page.includes(`"${src}"`))
    .map((src) => src.slice(2));
}

export function writeOfflineWorker(site, deviceFiles = []) {
  const leftOut = new Set([...controlFiles(site), ...installerIcons(site), ...deviceFiles]);
  const files = readdirSync(site, { recursive: true, withFileTypes: true })
    .filter((file) => file.isFile() && !(file.parentPath === site && file.name === 'sw.js'))
    .map((file) => relative(site, join(file.parentPath, file.name)).split(sep).join('/'))
    .filter((file) => !leftOut.has(file))
    .sort();
  const digest = createHash('sha256');
  for (const file of files) digest.update(file + '\0').update(readFileSync(join(site, file)));
  writeFileSync(
    join(site, 'sw.js'),
    `const version = ${JSON.stringify(digest.digest('hex').slice(0, 16))};\n` +
      `const files = ${JSON.stringify(files.map((file) => './' + file))};\n` +
      readFileSync(template, 'utf8'),
  );
}
