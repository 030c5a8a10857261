import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';
import { join } from 'node:path';
import { distDir } from './server';

export type PlateFields = Record<string, string | number | boolean | null>;

export const defaultFields: PlateFields = {
  background: '#009933',
  'key-brightness': 0,
  chart: null,
  'marker-colour': '#000',
  'marker-type': 'add',
  'marker-size': 50,
  layout: 'pattern1',
  scroll: 'none',
  lock: false,
  fullscreen: false,
};

export interface FakePlate {
  origin: string;
  state: PlateFields;
  /** Every request that reached the plate with the right key: "METHOD /path body". */
  requests: string[];
  /** The protocols each WebSocket offered, for the ones let in. */
  sockets: string[][];
  /** What GET /plates answers; null answers 404, like a plate without discovery. */
  plates: unknown;
  /** The origins besides its own whose pages may ask it (another plate's control page). */
  allowedOrigins: string[];
  /** A change made at the plate itself, sent to every open stream. */
  changeLocally(fields: PlateFields): void;
  close(): Promise<void>;
}

/** A text frame from the server (unmasked), up to 64 KiB. */
function textFrame(text: string): Buffer {
  const payload = Buffer.from(text);
  const head = payload.length < 126 ? Buffer.from([0x81, payload.length]) : Buffer.from([0x81, 126, payload.length >> 8, payload.length & 0xff]);
  return Buffer.concat([head, payload]);
}

/**
 * A plate's HTTP server as the page sees it: the control page and its script from the build
 * at "/", GET/PATCH /state, POST /reset, GET /plates and the /changes stream, each asking for
 * the key (a Bearer header, or on the stream an offered "quillora-key.<key>" protocol) and
 * answering pages of other allowed origins.
 */
export async function startFakePlate(key: string, fields: PlateFields = {}): Promise<FakePlate> {
  const streams = new Set<Socket>();
  const plate: FakePlate = {
    origin: '',
    state: { ...defaultFields, ...fields },
    requests: [],
    sockets: [],
    plates: null,
    allowedOrigins: [],
    changeLocally(change) {
      Object.assign(plate.state, change);
      for (const socket of streams) socket.write(textFrame(JSON.stringify(plate.state)));
    },
    close: () => Promise.resolve(),
  };
  const send = (response: ServerResponse, status: number, body: unknown, origin?: string) => {
    const headers: Record<string, string> = { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' };
    if (origin) headers['Access-Control-Allow-Origin'] = origin;
    response.writeHead(status, headers).end(JSON.stringify(body));
  };
  const allowed = (origin: string | undefined) => origin === undefined || origin === plate.origin || plate.allowedOrigins.includes(origin);

  const server = createServer((request: IncomingMessage, response: ServerResponse) => {
    const origin = request.headers.origin;
    const path = (request.url ?? '/').split('?')[0]!;
    if (!allowed(origin)) return send(response, 403, { error: 'Origin is not this plate' });
    if (request.method === 'GET' && (path === '/' || path.startsWith('/_bundle/') || path === '/favicon.ico')) {
      const file = path === '/' ? 'control.html' : path.slice(1);
      const type = file.endsWith('.html') ? 'text/html' : file.endsWith('.js') ? 'text/javascript' : 'image/vnd.microsoft.icon';
      response.writeHead(200, { 'Content-Type': type }).end(readFileSync(join(distDir, file)));
      return;
    }
    if (request.method === 'OPTIONS') {
      response
        .writeHead(204, {
          'Access-Control-Allow-Origin': origin ?? '',
          'Access-Control-Allow-Methods': 'GET, PATCH, POST',
          'Access-Control-Allow-Headers': 'Authorization, Content-Type',
        })
        .end();
      return;
    }
    if (request.headers.authorization !== `Bearer ${key}`) return send(response, 401, { error: 'wrong key' }, origin);
    let body = '';
    request.on('data', (chunk: Buffer) => (body += chunk.toString()));
    request.on('end', () => {
      plate.requests.push(`${request.method} ${path}${body ? ' ' + body : ''}`);
      if (path === '/state' && request.method === 'GET') return send(response, 200, plate.state, origin);
      if (path === '/state' && request.method === 'PATCH') {
        plate.changeLocally(JSON.parse(body) as PlateFields);
        return send(response, 200, plate.state, origin);
      }
      if (path === '/reset' && request.method === 'POST') {
        plate.changeLocally({ ...defaultFields, lock: plate.state.lock, fullscreen: plate.state.fullscreen });
        return send(response, 200, plate.state, origin);
      }
      if (path === '/plates' && request.method === 'GET' && plate.plates !== null) return send(response, 200, plate.plates, origin);
      send(response, 404, { error: 'no such request' }, origin);
    });
  });

  server.on('upgrade', (request: IncomingMessage, socket: Socket) => {
    const offered = (request.headers['sec-websocket-protocol'] ?? '').split(',').map((p) => p.trim());
    if (request.url !== '/changes' || !allowed(request.headers.origin) || !offered.includes(`quillora-key.${key}`)) {
      socket.end('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    plate.sockets.push(offered);
    const accept = createHash('sha1')
      .update(`${request.headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`)
      .digest('base64');
    socket.write(
      `HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\nSec-WebSocket-Protocol: quillora\r\n\r\n`,
    );
    streams.add(socket);
    socket.on('close', () => streams.delete(socket));
    socket.on('error', () => streams.delete(socket));
    socket.write(textFrame(JSON.stringify(plate.state)));
  });

  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  plate.origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  plate.close = () =>
    new Promise<void>((done) => {
      for (const socket of streams) socket.destroy();
      server.closeAllConnections();
      server.close(() => done());
    });
  return plate;
}
