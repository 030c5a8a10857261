/** The part of osc.js (npm `osc`) the tests use: its TCP port, which frames with SLIP. */
declare module 'osc' {
  /** With `metadata: true` every argument, sent or received, names its OSC type. */
  interface OscArgument {
    type: 's' | 'i' | 'f';
    value: string | number;
  }
  interface OscMessage {
    address: string;
    args: OscArgument[];
  }
  class TCPSocketPort {
    constructor(options: { address: string; port: number; metadata: true });
    open(): void;
    close(): void;
    send(message: OscMessage): void;
    on(event: 'ready' | 'close', listener: () => void): this;
    on(event: 'message', listener: (message: OscMessage) => void): this;
    on(event: 'error', listener: (error: Error) => void): this;
  }
  const osc: { TCPSocketPort: typeof TCPSocketPort };
  export type { OscArgument, OscMessage };
  export default osc;
}
