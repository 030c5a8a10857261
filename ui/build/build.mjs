// Builds the interface into dist-web/: the script bundle and its assets through Vite, then
// the pages pre-rendered into the shared page frame, and the favicon.
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'vite';
import { writeOfflineWorker } from './offlineWorker.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const out = join(root, 'dist-web');
const prerenderOut = join(root, 'node_modules/.cache/quillora-prerender');
const configFile = join(root, 'vite.config.ts');

await build({ root, configFile, logLevel: 'warn' });

// The control page's script, built on its own so the interface's script stays one file that
// shares nothing with it.
await build({
  root,
  configFile: false,
  logLevel: 'warn',
  base: './',
  publicDir: false,
  build: {
    outDir: out,
    emptyOutDir: false,
    target: 'es2022',
    manifest: 'control-manifest.json',
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rolldownOptions: {
      input: { control: 'ui/controlPage/main.tsx' },
      output: { entryFileNames: '_bundle/static/js/web/[name]-[hash].js', chunkFileNames: '_bundle/static/js/web/[name]-[hash].js' },
    },
  },
});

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

// A server that answers every unknown address with the start page gives it to deeper
// addresses too (/settings/colour), where its relative script address misses. When the
// script fails there, the page goes to the nearest folder above it where the script answers
// as a script (HEAD, or GET from a server that refuses HEAD): the top of the site. It never
// goes above the folder the offline worker was installed from, and where no folder answers
// (or the network fails) it stays.
const scriptMissing =
  'function quilloraScriptMissing(s){var src=s.getAttribute("src"),sw=navigator.serviceWorker;' +
  'function ok(r){return r.ok&&/javascript/.test(r.headers.get("content-type")||"")}' +
  'function probe(u){return fetch(u,{method:"HEAD",cache:"no-store"}).then(function(r){' +
  'return r.status===405||r.status===501?fetch(u,{cache:"no-store"}).then(ok):ok(r)})}' +
  'function up(d,top){var u=new URL("..",d);if(u.href===d.href||(top&&u.href.indexOf(top)!==0))return;' +
  'probe(new URL(src,u)).then(function(y){y?location.replace(u.href):up(u,top)},function(){})}' +
  '(sw?sw.getRegistration().then(function(r){return r&&r.scope},function(){}):Promise.resolve())' +
  '.then(function(top){up(new URL(".",location.href),top)})}';

const frame = (route, markup) =>
  '<!DOCTYPE html><html lang="en"><head><title></title>' +
  '<meta charset="utf-8"><meta http-equiv="X-UA-Compatible" content="IE=edge">' +
  // A plate never zooms, and neither pinching nor pulling at an edge may move it.
  '<meta name="viewport" content="width=device-width, initial-scale=1, shrink-to-fit=no, maximum-scale=1, user-scalable=no, viewport-fit=cover">' +
  '<style id="reset">#root,body,html{height:100%}body{overflow:hidden}#root{display:flex}' +
  'body,html{overscroll-behavior:none;touch-action:pan-x pan-y}</style>' +
  `<style id="toolkit">${pages.toolkitCss}${pages.startGateCss}</style>` +
  '<link rel="shortcut icon" href="./favicon.ico">' +
  '<link rel="manifest" href="./manifest.json">' +
  `<meta name="theme-color" content="${pages.keyGreen}">` +
  '<link rel="apple-touch-icon" href="./icons/icon-192.png">' +
  '<meta name="apple-mobile-web-app-capable" content="yes">' +
  '<meta name="mobile-web-app-capable" content="yes">' +
  '<meta name="apple-mobile-web-app-status-bar-style" content="black-translucent">' +
  '<meta name="apple-mobile-web-app-title" content="Quillora">' +
  '<script type="module">globalThis.__QUILLORA_HYDRATE__=true</script>' +
  `<script>${pages.startGateScript}</script>` +
  `<script>${scriptMissing}</script>` +
  `</head><body><div id="root" data-route="${route}">${markup}</div>` +
  `<script type="module" src="${script}" defer onerror="quilloraScriptMissing(this)"></script></body></html>`;

const files = { 'index.html': 'index', '+not-found.html': '+not-found', '_sitemap.html': '_sitemap' };
for (const [file, route] of Object.entries(files)) writeFileSync(join(out, file), frame(route, pages.renderRoute(route)));

// The control page, which a station's HTTP server gives at its root: a page of its own,
// for a phone's browser, that scrolls and zooms like any other.
const controlManifestFile = join(out, 'control-manifest.json');
const controlEntry = JSON.parse(readFileSync(controlManifestFile, 'utf8'))['ui/controlPage/main.tsx'];
rmSync(controlManifestFile);
if (!controlEntry?.isEntry) throw new Error('the control page entry is missing from the build manifest');
const controlScript = './' + controlEntry.file;
writeFileSync(
  join(out, 'control.html'),
  '<!DOCTYPE html><html lang="en"><head><title>Quillora plates</title><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">' +
    '<link rel="icon" href="./favicon.ico">' +
    '<style>html,body{height:100%;margin:0;background:#161616}#root{min-height:100%}</style>' +
    `</head><body><div id="root">${pages.renderControl()}</div>` +
    `<script type="module" src="${controlScript}"></script></body></html>`,
);

copyFileSync(join(root, 'assets/favicon.ico'), join(out, 'favicon.ico'));

// The web app: its manifest and icons (host/icons/generate.py draws them).
const icons = [
  { src: './icons/icon-192.png', sizes: '192x192', type: 'image/png', purpose: 'any' },
  { src: './icons/icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'any' },
  { src: './icons/icon-maskable-512.png', sizes: '512x512', type: 'image/png', purpose: 'maskable' },
];
mkdirSync(join(out, 'icons'));
for (const icon of icons) copyFileSync(join(root, 'assets/web-icons', icon.src.slice('./icons/'.length)), join(out, icon.src));
const webManifest = {
  id: './',
  name: 'Quillora',
  short_name: 'Quillora',
  description: 'A chroma-key reference plate with tracking markers for visual effects on set.',
  start_url: './',
  scope: './',
  // Browsers that cannot show a web app fullscreen fall back to standalone, then minimal-ui.
  display: 'fullscreen',
  display_override: ['fullscreen', 'standalone'],
  orientation: 'any',
  background_color: pages.keyGreen,
  theme_color: pages.keyGreen,
  icons,
};
writeFileSync(join(out, 'manifest.json'), JSON.stringify(webManifest, null, 2) + '\n');

// The device page's script, loaded only on a joined device's page.
const deviceScript = manifest['ui/device/devicePage.tsx']?.file;
if (!deviceScript) throw new Error('the device page is missing from the build manifest');
// The offline worker, last: it lists every other file of the build.
writeOfflineWorker(out, [deviceScript]);

// Every address the pages refer to must be a relative address of a file of the build, or
// the host would answer it with the start page.
for (const address of [script, controlScript, pages.iconFontUrl, './favicon.ico', './manifest.json', ...icons.map((icon) => icon.src)]) {
  if (!address.startsWith('./')) throw new Error(`the pages refer to ${address}, which is not a relative address`);
  if (!existsSync(join(out, address))) throw new Error(`the pages refer to ${address}, which the build lacks`);
}
