// Writes the offline worker (sw.js) into a built site: serviceWorker.js with the list of
// every other file of the site in front, and a version that is a digest of them all, so any
// change to any file gives the worker a new cache.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const template = join(dirname(fileURLToPath(import.meta.url)), 'serviceWorker.js');

export function writeOfflineWorker(site) {
  const files = readdirSync(site, { recursive: true, withFileTypes: true })
    .filter((file) => file.isFile() && !(file.parentPath === site && file.name === 'sw.js'))
    .map((file) => relative(site, join(file.parentPath, file.name)).split(sep).join('/'))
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
