// Builds the interface into dist-web/: the script bundle and its assets through Vite, then
// the three pages pre-rendered into the shared page frame, and the favicon.
import { copyFileSync, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'vite';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const out = join(root, 'dist-web');
const prerenderOut = join(root, 'node_modules/.cache/quillora-prerender');
const configFile = join(root, 'vite.config.ts');

await build({ root, configFile, logLevel: 'warn' });

await build({
  root,
  configFile,
  logLevel: 'warn',
  ssr: { noExternal: true },
  // What the pre-rendered pages name (the icon font) is written relative to the pages.
  experimental: { renderBuiltUrl: (filename) => './' + filename },
  build: {
    ssr: 'ui/build/pages.tsx',
    outDir: prerenderOut,
    emptyOutDir: true,
    manifest: false,
    copyPublicDir: false,
    rolldownOptions: { output: { entryFileNames: 'pages.mjs', format: 'es' } },
  },
});

const manifestFile = join(out, '.vite/manifest.json');
const manifest = JSON.parse(readFileSync(manifestFile, 'utf8'));
rmSync(join(out, '.vite'), { recursive: true });
const entry = manifest['ui/app/main.tsx'];
if (!entry?.isEntry) throw new Error('the interface entry is missing from the build manifest');
// Relative addresses: the pages sit at the top of the site, wherever the site itself sits.
const script = './' + entry.file;

const pages = await import(pathToFileURL(join(prerenderOut, 'pages.mjs')).href);

const frame = (route, markup) =>
  '<!DOCTYPE html><html lang="en"><head><title></title>' +
  '<meta charset="utf-8"><meta http-equiv="X-UA-Compatible" content="IE=edge">' +
  '<meta name="viewport" content="width=device-width, initial-scale=1, shrink-to-fit=no">' +
  '<style id="reset">#root,body,html{height:100%}body{overflow:hidden}#root{display:flex}</style>' +
  `<style id="toolkit">${pages.toolkitCss}</style>` +
  '<link rel="shortcut icon" href="./favicon.ico">' +
  '<script type="module">globalThis.__QUILLORA_HYDRATE__=true</script>' +
  `</head><body><div id="root" data-route="${route}">${markup}</div>` +
  `<script type="module" src="${script}" defer></script></body></html>`;

const files = { 'index.html': 'index', '+not-found.html': '+not-found', '_sitemap.html': '_sitemap' };
for (const [file, route] of Object.entries(files)) writeFileSync(join(out, file), frame(route, pages.renderRoute(route)));

copyFileSync(join(root, 'assets/favicon.ico'), join(out, 'favicon.ico'));

// Every address the pages refer to must be a relative address of a file of the build, or
// the host would answer it with the start page.
for (const address of [script, pages.iconFontUrl, './favicon.ico']) {
  if (!address.startsWith('./')) throw new Error(`the pages refer to ${address}, which is not a relative address`);
  if (!existsSync(join(out, address))) throw new Error(`the pages refer to ${address}, which the build lacks`);
}
