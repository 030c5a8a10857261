import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join, relative, resolve, sep } from 'node:path';

/** The built pages, as `npm run build` leaves them. */
export const distDir = resolve(import.meta.dirname, '../../dist-web');

export interface StaticServer {
  /** Origin of the server, "http://127.0.0.1:<port>", without a trailing slash. */
  origin: string;
  /** Every request name that was answered through a fallback, in order. */
  fallbacks: string[];
  close(): Promise<void>;
}

/** Percent-decodes bytes ("+" stays "+"); invalid UTF-8 becomes U+FFFD. */
function percentDecode(path: string): string {
  const bytes: number[] = [];
  for (let i = 0; i < path.length; i += 1) {
    const hex = path.slice(i + 1, i + 3);
    if (path[i] === '%' && /^[0-9a-fA-F]{2}$/.test(hex)) {
      bytes.push(parseInt(hex, 16));
      i += 2;
    } else {
      bytes.push(...Buffer.from(path[i], 'utf8'));
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

/** The request name of an address path, as the host computes it. */
export function requestName(rawPath: string): string {
  let path = rawPath.split(/[?#]/, 1)[0];
  if (path.endsWith('/')) path = path.slice(0, -1);
  path = percentDecode(path);
  return path === '' ? 'index.html' : path.slice(1);
}

/** The key of a name: "/" and "\" separate, empty and "." segments are dropped. */
export function keyOf(name: string): string {
  return '/' + name.split(/[/\\]/).filter((segment) => segment !== '' && segment !== '.').join('/');
}

/**
 * Every file of the folder by key, read once: like the host's compiled-in table, the pages
 * served stay the same while the folder is rebuilt. Keys keep ".." segments, so no key
 * ever reaches outside the folder.
 */
function readTable(dir: string): Map<string, Buffer> {
  const table = new Map<string, Buffer>();
  for (const entry of readdirSync(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = join(entry.parentPath, entry.name);
    table.set('/' + relative(dir, file).split(sep).join('/'), readFileSync(file));
  }
  return table;
}

const suffixTypes: Record<string, string> = {
  js: 'text/javascript',
  mjs: 'text/javascript',
  css: 'text/css',
  less: 'text/css',
  sass: 'text/css',
  styl: 'text/css',
  csv: 'text/csv',
  html: 'text/html',
  ico: 'image/vnd.microsoft.icon',
  json: 'application/json',
  jsonld: 'application/ld+json',
  mp4: 'video/mp4',
  bin: 'application/octet-stream',
  rtf: 'application/rtf',
  svg: 'image/svg+xml',
  txt: 'text/plain',
};

/** The HTML signatures of MIME sniffing: after white space, one of these tags and a space or ">". */
const htmlSignature =
  /^[\t\n\f\r ]*(<!DOCTYPE HTML|<HTML|<HEAD|<SCRIPT|<IFRAME|<H1|<DIV|<FONT|<TABLE|<A|<STYLE|<TITLE|<B|<BODY|<BR|<P|<!--)[ >]/i;

/** Content type from the served bytes' signature, else from the request name's suffix. */
export function contentType(name: string, body: Buffer): string {
  if (!name.endsWith('.svg')) {
    if (body.subarray(0, 4).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47]))) return 'image/png';
    if (body.subarray(0, 5).equals(Buffer.from([0, 1, 0, 0, 0]))) return 'application/font-sfnt';
    if (body.subarray(0, 4).equals(Buffer.from([0, 0, 1, 0]))) return 'image/vnd.microsoft.icon';
    if (htmlSignature.test(body.subarray(0, 4096).toString('latin1'))) return 'text/html';
  }
  const dot = name.lastIndexOf('.');
  return suffixTypes[dot < 0 ? name : name.slice(dot + 1)] ?? 'text/html';
}

/**
 * Serves dist-web/ (or another built folder) on 127.0.0.1 at a free port with the host's
 * path and fallback rules.
 */
export async function serveDist(dir: string = distDir): Promise<StaticServer> {
  if (!existsSync(join(dir, 'index.html'))) throw new Error(`${dir}/index.html is missing: run npm run build`);
  const table = readTable(dir);
  const fallbacks: string[] = [];
  const server = createServer((request, response) => {
    const name = requestName(request.url ?? '/');
    const tries = [keyOf(name), keyOf(name + '.html'), keyOf(name + '/index.html'), '/index.html'];
    let body: Buffer | null = null;
    for (const [i, key] of tries.entries()) {
      body = table.get(key) ?? null;
      if (body) {
        if (i > 0) fallbacks.push(name);
        break;
      }
    }
    if (!body) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': contentType(name, body),
      'Access-Control-Allow-Origin': `http://${request.headers.host ?? ''}`,
      'Cache-Control': 'no-store',
    });
    response.end(body);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    fallbacks,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
