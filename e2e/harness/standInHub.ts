import { createHash, randomBytes } from 'node:crypto';
import { createServer, type IncomingMessage } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';
import { contentType, distDir, keyOf, requestName } from './server';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';

/**
 * A stand-in for a hub's device side, as the devices' protocol has it: the built pages under
 * /device/, /join/<code>, and the device socket, which welcomes, remembers each device by its
 * token, sends the core's messages and answers every invoke; a code or token of the right
 * shape that it does not take is refused after the upgrade with 4401. It can go down and come
 * back on the same port, as a hub does when it restarts.
 */

export interface HeardMessage {
  type: string;
  [field: string]: unknown;
}

export interface KnownDevice {
  name: string;
  plate: Record<string, unknown>;
  locked: boolean;
  fullscreen: boolean;
}

/** One text frame from the server (never masked). */
function textFrame(text: string): Buffer {
  const payload = Buffer.from(text);
  const length = payload.length;
  const head =
    length < 126
      ? Buffer.from([0x81, length])
      : length < 65536
        ? Buffer.from([0x81, 126, length >> 8, length & 0xff])
        : Buffer.concat([Buffer.from([0x81, 127]), (() => { const b = Buffer.alloc(8); b.writeBigUInt64BE(BigInt(length)); return b; })()]);
  return Buffer.concat([head, payload]);
}

const closeFrame = (code: number, reason = '') => {
  const text = Buffer.from(reason);
  return Buffer.concat([Buffer.from([0x88, 2 + text.length, code >> 8, code & 0xff]), text]);
};

/** Reads the client's masked frames as they arrive; calls `onText` per text message and `onClose` on a close frame. */
function frameReader(onText: (text: string) => void, onClose: () => void) {
  let buffered = Buffer.alloc(0);
  let parts: Buffer[] = [];
  return (chunk: Buffer) => {
    buffered = Buffer.concat([buffered, chunk]);
    for (;;) {
      if (buffered.length < 2) return;
      const opcode = buffered[0] & 0x0f;
      const final = (buffered[0] & 0x80) !== 0;
      let length = buffered[1] & 0x7f;
      let at = 2;
      if (length === 126) {
        if (buffered.length < 4) return;
        length = buffered.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (buffered.length < 10) return;
        length = Number(buffered.readBigUInt64BE(2));
        at = 10;
      }
      if (buffered.length < at + 4 + length) return;
      const mask = buffered.subarray(at, at + 4);
      const payload = Buffer.from(buffered.subarray(at + 4, at + 4 + length));
      for (let i = 0; i < payload.length; i += 1) payload[i] ^= mask[i % 4];
      buffered = buffered.subarray(at + 4 + length);
      if (opcode === 8) return onClose();
      if (opcode === 1 || opcode === 0) {
        parts.push(payload);
        if (final) {
          onText(Buffer.concat(parts).toString('utf8'));
          parts = [];
        }
      }
    }
  };
}

function readPages(): Map<string, Buffer> {
  const table = new Map<string, Buffer>();
  for (const entry of readdirSync(distDir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = join(entry.parentPath, entry.name);
    table.set('/' + relative(distDir, file).split(sep).join('/'), readFileSync(file));
  }
  return table;
}

export async function startStandInHub(options: { code?: string; name?: string } = {}) {
  const code = options.code ?? 'K7Q2M4XP';
  const hubName = options.name ?? 'stage-pc-1';
  const pages = readPages();
  const heard: HeardMessage[] = [];
  /** Devices by their token's digest, as a hub keeps them. */
  const devices = new Map<string, KnownDevice>();
  const open = new Set<{ socket: Socket; token: string }>();
  const offered: string[] = [];
  let seq = 0;
  let serving = true;

  const digest = (token: string) => createHash('sha256').update(token).digest('hex');
  const freeName = (asked: string) => {
    const taken = new Set([...devices.values()].map((d) => d.name).concat(hubName));
    if (asked !== '' && !taken.has(asked)) return asked;
    for (let n = asked === '' ? 1 : 2; ; n += 1) {
      const name = asked === '' ? `phone-${n}` : `${asked}-${n}`;
      if (!taken.has(name)) return name;
    }
  };

  const server = createServer((request, response) => {
    const path = (request.url ?? '/').split('?')[0];
    const join = /^\/join\/([^/]+)$/.exec(path);
    if (join) {
      if (join[1].toUpperCase() === code) response.writeHead(303, { Location: `/device/#join=${code}` }).end();
      else response.writeHead(404, { 'Content-Type': 'text/html' }).end('<p>This join code is not valid any more.</p>');
      return;
    }
    if (!path.startsWith('/device/')) {
      response.writeHead(404).end();
      return;
    }
    const name = requestName(path.slice('/device'.length));
    const body = pages.get(keyOf(name)) ?? pages.get(keyOf(name + '.html')) ?? null;
    if (!body) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': contentType(name, body), 'Cache-Control': 'no-store' }).end(body);
  });

  server.on('upgrade', (request: IncomingMessage, socket: Socket) => {
    const protocol = String(request.headers['sec-websocket-protocol'] ?? '');
    offered.push(protocol);
    const byCode = protocol.toUpperCase() === `QUILLORA-JOIN.${code}`;
    const byToken = /^quillora-device\.([0-9a-f]{64})$/.exec(protocol);
    const known = byToken ? devices.get(digest(byToken[1])) : undefined;
    // A code or token of the right shape is refused after the upgrade, with 4401, as the hub does.
    const wellFormed = /^quillora-join\.[0-9A-HJKMNP-TV-Z]{8}$/i.test(protocol) || byToken !== null;
    if (request.url !== '/device/socket' || !serving || !wellFormed) {
      socket.end('HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    const accept = createHash('sha1').update(`${String(request.headers['sec-websocket-key'])}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest('base64');
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\nSec-WebSocket-Protocol: ${protocol}\r\n\r\n`);
    if (!byCode && !known) {
      socket.end(closeFrame(4401, byToken ? 'device token refused' : 'join code refused'));
      return;
    }
    const link = { socket, token: byToken ? byToken[1] : '' };
    open.add(link);
    const send = (message: object) => socket.write(textFrame(JSON.stringify(message)));
    socket.on('data', frameReader(
      (text) => {
        const message = JSON.parse(text) as HeardMessage;
        heard.push(message);
        if (message.type === 'hello') {
          const hello = message as unknown as { name: string; plate: Record<string, unknown>; locked: boolean; fullscreen: boolean; changedAway: boolean };
          if (byCode) {
            link.token = randomBytes(32).toString('hex');
            const device = { name: freeName(hello.name), plate: hello.plate, locked: hello.locked, fullscreen: hello.fullscreen };
            devices.set(digest(link.token), device);
            send({ type: 'welcome', name: device.name, token: link.token, hub: hubName });
          } else {
            const device = devices.get(digest(link.token))!;
            send({ type: 'welcome', name: device.name, hub: hubName });
            if (hello.changedAway) Object.assign(device, { plate: hello.plate, locked: hello.locked, fullscreen: hello.fullscreen });
            else send({ type: 'load', plate: device.plate, locked: device.locked, fullscreen: device.fullscreen });
          }
        } else if (message.type === 'invoke') {
          const device = devices.get(digest(link.token));
          const args = message.args as { plate?: Record<string, unknown>; locked?: boolean };
          if (device && message.operation === 'reportState') Object.assign(device, { plate: args.plate, locked: args.locked });
          send({ type: 'reply', id: message.id, value: null });
        } else if (message.type === 'fullscreen') {
          const device = devices.get(digest(link.token));
          if (device) device.fullscreen = message.fullscreen === true;
        }
      },
      () => socket.end(closeFrame(1000)),
    ));
    socket.on('close', () => open.delete(link));
    socket.on('error', () => open.delete(link));
  });

  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const port = (server.address() as AddressInfo).port;
  const sockets = new Set<Socket>();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });

  return {
    origin: `http://127.0.0.1:${port}`,
    port,
    code,
    heard,
    /** The protocol each socket offered, tokens and codes as they came. */
    offered,
    devices,
    /** Sends one core message to every device online, numbered as a core numbers them. */
    message(fields: { plate?: Record<string, unknown>; locked?: boolean; fullscreen?: boolean }): number {
      seq += 1;
      for (const { socket } of open) socket.write(textFrame(JSON.stringify({ type: 'message', message: { seq, ...fields } })));
      return seq;
    },
    /** Sends any text to every device online, as a broken or hostile hub might. */
    raw(text: string) {
      for (const { socket } of open) socket.write(textFrame(text));
    },
    online: () => open.size,
    /** Removes every device, as the sheet's remove does: the entry goes and the socket closes with 4403. */
    removeAll() {
      devices.clear();
      for (const { socket } of open) socket.end(Buffer.concat([textFrame('{"type":"removed"}'), closeFrame(4403)]));
    },
    /** Forgets every device without a word to it, as a removal while the device is away does. */
    forgetAll() {
      devices.clear();
    },
    /** The hub goes away: every connection is cut and nothing answers on its port. */
    async down() {
      serving = false;
      for (const socket of sockets) socket.destroy();
      await new Promise<void>((done) => server.close(() => done()));
    },
    /** The hub is back on the same port, with the devices it knew; its core counts from 1 again. */
    async up() {
      seq = 0;
      serving = true;
      await new Promise<void>((done) => server.listen(port, '127.0.0.1', done));
    },
    async close() {
      for (const socket of sockets) socket.destroy();
      if (server.listening) await new Promise<void>((done) => server.close(() => done()));
    },
  };
}

export type StandInHub = Awaited<ReturnType<typeof startStandInHub>>;
