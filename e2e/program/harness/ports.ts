import { createSocket } from 'node:dgram';
import { createServer } from 'node:net';

/** Two ports no one listens on now: one for OSC (UDP), one for HTTP (TCP). */
export async function freePorts(): Promise<{ osc: number; http: number }> {
  const udp = createSocket('udp4');
  const osc = await new Promise<number>((done) => udp.bind(0, '127.0.0.1', () => done(udp.address().port)));
  udp.close();
  const tcp = createServer();
  const http = await new Promise<number>((done) => tcp.listen(0, '127.0.0.1', () => done((tcp.address() as { port: number }).port)));
  tcp.close();
  return { osc, http };
}
