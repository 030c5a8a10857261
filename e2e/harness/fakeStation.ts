import { createHash, createHmac, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';
import { join } from 'node:path';
import { distDir } from './server';

export type StateFields = Record<string, string | number | boolean | null>;

export const defaultFields: StateFields = {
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

export interface FakeStation {
  origin: string;
  state: StateFields;
  /** Every request that reached the station with the key or a good signature: "METHOD /path body". */
  requests: string[];
  /** Everything that reached the station at all, headers and bodies too, for what must never arrive. */
  heard: string[];
  /** The protocols each WebSocket offered, for the ones let in. */
  sockets: string[][];
  /** What GET /plates answers; null answers 404, like a station without discovery. */
  list: unknown;
  /**
   * As a hub: its join code (POST /join/new takes the next of `nextJoins`) and its devices by
   * name, added to its list's "control" report, acted on at /plates/<name>/..., and those
   * online carried in its stream's frames. Null: not a hub.
   */
  hub: { join: unknown; nextJoins: unknown[]; devices: Record<string, { online: boolean; state: StateFields }> } | null;
  /** The origins besides its own whose pages may ask it (another station's control page). */
  allowedOrigins: string[];
  /** A change made at the station itself, sent to every open stream. */
  changeLocally(fields: StateFields): void;
  /** Frames sent as a real station sends them: after each change, `gapMs` apart. */
  changeInSteps(steps: StateFields[], gapMs: number): void;
  /** Answers made now, sent only when `release` is called (a slow network, say). */
  holdAnswers(): { release(): void };
  /** The station goes silent without closing anything, as one whose cable is pulled. */
  silence(): void;
  close(): Promise<void>;
}

/** A text frame from the server (unmasked), up to 64 KiB. */
function textFrame(text: string): Buffer {
  const payload = Buffer.from(text);
  const head = payload.length < 126 ? Buffer.from([0x81, payload.length]) : Buffer.from([0x81, 126, payload.length >> 8, payload.length & 0xff]);
  return Buffer.concat([head, payload]);
}

const hmacHex = (key: Buffer | string, message: string) => createHmac('sha256', key).update(message).digest('hex');
const sha256Hex = (text: string) => createHash('sha256').update(text).digest('hex');

interface Session {
  key: Buffer;
  used: Set<number>;
}

/**
 * A station's HTTP server as the page sees it, speaking the stations' protocol
 * (host/src/control/signing.hpp): the control page and its script from the build at "/",
 * POST /session, GET/PATCH /state, POST /reset, GET /plates and the /changes stream (and as a
 * hub POST /join/new and its devices' /plates/<name>, /state and /reset), each
 * asking for a signature of a session (or a Bearer key) and answering pages of other
 * allowed origins with the proof of its answers. Given another set's key it is a station that
 * announces itself but cannot prove the key. It sends its state every 2 s on each stream.
 */
export async function startFakeStation(key: string, fields: StateFields = {}): Promise<FakeStation> {
  const streams = new Set<Socket>();
  const sessions = new Map<string, Session>();
  const pageKey = Buffer.from(hmacHex(key, 'quillora control page'), 'hex');
  let silent = false;
  let held: (() => void)[] | null = null;
  const frame = () => {
    const online = Object.entries(station.hub?.devices ?? {}).filter(([, device]) => device.online);
    return JSON.stringify(station.hub ? { ...station.state, devices: Object.fromEntries(online.map(([name, device]) => [name, device.state])) } : station.state);
  };
  const broadcast = () => {
    if (silent) return;
    for (const socket of streams) socket.write(textFrame(frame()));
  };
  const listed = () => {
    const hub = station.hub;
    if (!hub || typeof station.list !== 'object' || station.list === null) return station.list;
    const list = station.list as { control?: object };
    const devices = Object.entries(hub.devices).map(([name, device]) => ({ name, online: device.online, screen: null, state: device.state }));
    return { ...list, control: { ...list.control, join: hub.join, devices } };
  };
  const station: FakeStation = {
    origin: '',
    state: { ...defaultFields, ...fields },
    requests: [],
    heard: [],
    sockets: [],
    list: null,
    hub: null,
    allowedOrigins: [],
    changeLocally(change) {
      Object.assign(station.state, change);
      broadcast();
    },
    changeInSteps(steps, gapMs) {
      steps.forEach((step, i) => setTimeout(() => station.changeLocally(step), i * gapMs));
    },
    holdAnswers() {
      const waiting: (() => void)[] = [];
      held = waiting;
      return {
        release() {
          held = null;
          waiting.forEach((send) => send());
        },
      };
    },
    silence() {
      silent = true;
    },
    close: () => Promise.resolve(),
  };
  const heartbeat = setInterval(broadcast, 2000);
  const send = (response: ServerResponse, status: number, body: unknown, origin?: string, proving?: { key: Buffer; counter: number }) => {
    const text = JSON.stringify(body);
    const headers: Record<string, string> = { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' };
    if (origin) Object.assign(headers, { 'Access-Control-Allow-Origin': origin, 'Access-Control-Expose-Headers': 'Quillora-Proof' });
    if (proving) headers['Quillora-Proof'] = hmacHex(proving.key, `answer\n${proving.counter}\n${status}\n${sha256Hex(text)}`);
    const answer = () => response.writeHead(status, headers).end(text);
    if (held) held.push(answer);
    else answer();
  };
  const allowed = (origin: string | undefined) => origin === undefined || origin === station.origin || station.allowedOrigins.includes(origin);
  // The session key of a good signature "<session>.<counter>.<mac>" of this request, its counter then used.
  const verified = (token: string, method: string, host: string, path: string, body: string) => {
    const [id, counterText, mac] = token.split('.');
    const session = sessions.get(id ?? '');
    const counter = Number(counterText);
    if (!session || !Number.isInteger(counter) || counter < 1 || session.used.has(counter)) return null;
    if (hmacHex(session.key, `${method}\n${host}\n${path}\n${counter}\n${sha256Hex(body)}`) !== mac) return null;
    session.used.add(counter);
    return { key: session.key, counter };
  };

  const server = createServer((request: IncomingMessage, response: ServerResponse) => {
    const origin = request.headers.origin;
    const path = (request.url ?? '/').split('?')[0]!;
    let body = '';
    request.on('data', (chunk: Buffer) => (body += chunk.toString()));
    request.on('end', () => {
      station.heard.push(`${request.method} ${path} ${JSON.stringify(request.headers)} ${body}`);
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
            'Access-Control-Allow-Methods': 'GET, PATCH, POST, DELETE',
            'Access-Control-Allow-Headers': 'Authorization, Content-Type',
          })
          .end();
        return;
      }
      if (request.method === 'POST' && path === '/session') {
        const nonce = (JSON.parse(body || 'null') as { nonce?: unknown } | null)?.nonce;
        if (typeof nonce !== 'string' || !/^[0-9a-f]{64}$/.test(nonce)) return send(response, 400, { error: 'no nonce', field: 'nonce' }, origin);
        const id = randomBytes(32).toString('hex');
        const sessionKey = createHmac('sha256', pageKey).update(`session\n${nonce}\n${id}`).digest();
        sessions.set(id, { key: sessionKey, used: new Set() });
        return send(response, 200, { session: id, proof: hmacHex(sessionKey, `plate\n${request.headers.host ?? ''}`) }, origin);
      }
      const authorization = request.headers.authorization ?? '';
      const proving = authorization.startsWith('Quillora ')
        ? verified(authorization.slice('Quillora '.length), request.method ?? '', request.headers.host ?? '', path, body)
        : null;
      if (!proving && authorization !== `Bearer ${key}`) return send(response, 401, { error: 'wrong key' }, origin);
      station.requests.push(`${request.method} ${path}${body ? ' ' + body : ''}`);
      const answer = (status: number, value: unknown) => send(response, status, value, origin, proving ?? undefined);
      if (path === '/state' && request.method === 'GET') return answer(200, station.state);
      if (path === '/state' && request.method === 'PATCH') {
        const change = JSON.parse(body) as StateFields;
        const answered = { ...station.state, ...change };
        // The state the answer was made from; a real station's fullscreen follows the lock a moment later.
        if (change.lock === true && change.fullscreen === undefined) setTimeout(() => station.changeLocally({ fullscreen: true }), 3);
        station.changeLocally(change);
        return answer(200, answered);
      }
      if (path === '/reset' && request.method === 'POST') {
        station.changeLocally({ ...defaultFields, lock: station.state.lock, fullscreen: station.state.fullscreen });
        return answer(200, station.state);
      }
      if (path === '/plates' && request.method === 'GET' && station.list !== null) return answer(200, listed());
      if (path === '/join/new' && request.method === 'POST' && station.hub) {
        station.hub.join = station.hub.nextJoins.shift() ?? station.hub.join;
        return answer(200, { join: station.hub.join });
      }
      const [, name, rest] = /^\/plates\/([^/]+)(\/state|\/reset)?$/.exec(path) ?? [];
      const device = name === undefined ? undefined : station.hub?.devices[decodeURIComponent(name)];
      if (name !== undefined && !device) return answer(404, { error: `no plate named "${decodeURIComponent(name)}"` });
      if (device && rest === undefined && request.method === 'DELETE') {
        delete station.hub!.devices[decodeURIComponent(name!)];
        return answer(200, {});
      }
      if (device && rest === '/state' && request.method === 'PATCH') {
        Object.assign(device.state, JSON.parse(body) as StateFields);
        broadcast();
        return answer(200, device.state);
      }
      if (device && rest === '/reset' && request.method === 'POST') {
        Object.assign(device.state, { ...defaultFields, lock: device.state.lock, fullscreen: device.state.fullscreen });
        broadcast();
        return answer(200, device.state);
      }
      answer(404, { error: 'no such request' });
    });
  });

  server.on('upgrade', (request: IncomingMessage, socket: Socket) => {
    station.heard.push(`UPGRADE ${request.url} ${JSON.stringify(request.headers)}`);
    const offered = (request.headers['sec-websocket-protocol'] ?? '').split(',').map((p) => p.trim());
    const token = offered.find((p) => p.startsWith('quillora-auth.'))?.slice('quillora-auth.'.length);
    const bearer = request.headers.authorization === `Bearer ${key}`;
    const signed = token !== undefined && verified(token, 'GET', request.headers.host ?? '', '/changes', '') !== null;
    if (request.url !== '/changes' || !allowed(request.headers.origin) || !(bearer || signed)) {
      socket.end('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    station.sockets.push(offered);
    const accept = createHash('sha1')
      .update(`${request.headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`)
      .digest('base64');
    socket.write(
      `HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\nSec-WebSocket-Protocol: quillora\r\n\r\n`,
    );
    streams.add(socket);
    socket.on('close', () => streams.delete(socket));
    socket.on('error', () => streams.delete(socket));
    if (!silent) socket.write(textFrame(frame()));
  });

  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  station.origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  station.close = () =>
    new Promise<void>((done) => {
      clearInterval(heartbeat);
      for (const socket of streams) socket.destroy();
      server.closeAllConnections();
      server.close(() => done());
    });
  return station;
}
