import WebSocket from 'ws';

// A stand-in for a phone's page on its hub's socket (the protocol of a joined device): it
// says hello, keeps every message the hub sends and acknowledges the core's messages as the
// page would.

export interface Closed {
  code: number;
  reason: string;
}

export type HubMessage = { type: string } & Record<string, unknown>;

export const phoneScreen = {
  cssWidth: 390,
  cssHeight: 844,
  ratio: 3,
  mm: { width: 71.5, height: 154.9 },
  mmSource: 'model',
  model: 'iPhone 14',
};

export class Device {
  readonly messages: HubMessage[] = [];
  closed?: Closed;
  /** The HTTP status of a handshake the hub refused. */
  refused?: number;
  opened = false;
  private readonly socket: WebSocket;
  /** The plate record as the page would show it after the hub's messages. */
  plate: Record<string, unknown> = {};
  locked = false;
  private nextId = 1;
  /** What was sent before the socket opened. */
  private readonly waiting: string[] = [];

  /** `origin` null: none sent. */
  constructor(port: number, protocol: string | string[], origin: string | null = `http://127.0.0.1:${port}`) {
    this.socket = new WebSocket(`ws://127.0.0.1:${port}/device/socket`, protocol, origin === null ? {} : { origin });
    this.socket.on('open', () => {
      this.opened = true;
      this.waiting.splice(0).forEach((text) => this.socket.send(text));
    });
    this.socket.on('message', (data) => {
      const message = JSON.parse(data.toString('utf8')) as HubMessage;
      this.messages.push(message);
      if (message.type === 'load') {
        this.plate = { ...(message.plate as Record<string, unknown>) };
        this.locked = message.locked === true;
      }
      const inner = message.message as { seq?: number; plate?: Record<string, unknown>; locked?: boolean } | undefined;
      if (message.type === 'message' && typeof inner?.seq === 'number') {
        this.plate = { ...this.plate, ...inner.plate };
        if (typeof inner.locked === 'boolean') this.locked = inner.locked;
        this.invoke('reportState', { locked: this.locked, plate: this.plate, applied: inner.seq });
      }
    });
    this.socket.on('close', (code, reason) => (this.closed = { code, reason: reason.toString('utf8') }));
    this.socket.on('unexpected-response', (_request, response) => {
      this.refused = response.statusCode;
      this.closed = { code: 0, reason: `refused: ${response.statusCode}` };
    });
    this.socket.on('error', () => undefined);
  }

  /** Opens as a first join with `code`, or a rejoin with a device's token. */
  static join(port: number, code: string): Device {
    return new Device(port, `quillora-join.${code}`);
  }
  static rejoin(port: number, token: string): Device {
    return new Device(port, `quillora-device.${token}`);
  }

  send(message: unknown): void {
    const text = typeof message === 'string' ? message : JSON.stringify(message);
    if (this.opened) this.socket.send(text);
    else this.waiting.push(text);
  }

  hello(fields: Record<string, unknown> = {}): void {
    if (fields.plate) this.plate = { ...(fields.plate as Record<string, unknown>) };
    this.send({ type: 'hello', name: '', screen: phoneScreen, plate: this.plate, locked: false, fullscreen: false, changedAway: false, ...fields });
  }

  invoke(operation: string, args: Record<string, unknown>): number {
    const id = this.nextId++;
    this.send({ type: 'invoke', id, operation, args });
    return id;
  }

  /** The first message the hub sent that `match` takes. */
  async next(match: (message: HubMessage) => boolean, what: string, timeoutMs = 10_000): Promise<HubMessage> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.messages.find(match);
      if (found) return found;
      if (Date.now() > deadline || this.closed) throw new Error(`no ${what} (closed: ${JSON.stringify(this.closed)})`);
      await new Promise((done) => setTimeout(done, 20));
    }
  }

  async welcome(): Promise<{ name: string; token?: string; hub: string }> {
    return (await this.next((m) => m.type === 'welcome', 'welcome')) as unknown as { name: string; token?: string; hub: string };
  }

  async closing(timeoutMs = 10_000): Promise<Closed> {
    const deadline = Date.now() + timeoutMs;
    while (!this.closed) {
      if (Date.now() > deadline) throw new Error('the socket stayed open');
      await new Promise((done) => setTimeout(done, 20));
    }
    return this.closed;
  }

  close(): void {
    this.socket.close();
  }
}
