/** The part of the `ws` client (npm `ws`) the tests use to stand in for a device's page. */
declare module 'ws' {
  import type { IncomingMessage } from 'node:http';
  class WebSocket {
    constructor(address: string, protocols: string | string[], options?: { origin?: string; headers?: Record<string, string> });
    readonly protocol: string;
    send(data: string): void;
    close(code?: number, reason?: string): void;
    terminate(): void;
    on(event: 'open', listener: () => void): this;
    on(event: 'message', listener: (data: Buffer, isBinary: boolean) => void): this;
    on(event: 'close', listener: (code: number, reason: Buffer) => void): this;
    on(event: 'unexpected-response', listener: (request: unknown, response: IncomingMessage) => void): this;
    on(event: 'error', listener: (error: Error) => void): this;
  }
  export default WebSocket;
}
