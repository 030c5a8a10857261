import type { Plate } from '../plate/plateRecord';
import type { DeviceStore } from './deviceRecord';
import {
  closeCodes, fullscreenText, helloText, invokeText, readHubMessage, screenText, sendLimit, socketProtocol, withinBytes,
  type CoreMessage, type DeviceScreen, type HubMessage,
} from './protocol';
import { reconnectPauseMs } from './reconnect';

/** The part of a browser WebSocket the link uses. */
export interface SocketLike {
  send(text: string): void;
  close(): void;
  onopen: (() => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: { code: number }) => void) | null;
}

/**
 * `joining` until the first welcome; `online` while the hub answers; `away` while it cannot
 * be reached (the page keeps trying); the rest end the link: the token was refused, the
 * device removed, or the join code refused.
 */
export type LinkStatus = 'joining' | 'online' | 'away' | 'refused' | 'removed' | 'codeRefused' | 'full';

/** What the page shows now, as the hub's hello and the changed-while-away check need it. */
export interface PageState {
  plate: Plate;
  locked: boolean;
  fullscreen: boolean;
  screen: DeviceScreen;
}

export interface LinkDeps {
  /** The hub's origin, "http://host:port"; the socket is at /device/socket there. */
  hub: string;
  open(url: string, protocol: string): SocketLike;
  store: DeviceStore;
  /**
   * The join code the page was opened with. A stored token goes first; the code joins only
   * without one, or once the hub refused it.
   */
  code: string | null;
  /** The name asked for at a join (blank: the hub picks). */
  name: string;
  state(): PageState;
  /** Hands one core message to the page's handler (the host-message event). */
  dispatch(message: CoreMessage): void;
  /** The hub asked for fullscreen on or off. */
  fullscreenAsked(on: boolean): void;
  /**
   * Whether the hub still takes a join code (false: refused; null: it could not be asked). A
   * browser never sees the status of a refused upgrade, only that the socket did not open.
   */
  codeValid(code: string): Promise<boolean | null>;
  status(status: LinkStatus): void;
  after(ms: number, run: () => void): () => void;
  log(line: string): void;
}

/** The operations the page's reporters send, carried to the hub; the latest of each is held while away. */
const reports = new Set(['reportState', 'reportDrawn', 'reportStill', 'reportField']);

const describe = (error: unknown) => (error instanceof Error ? error.message : String(error));

/**
 * The device's side of its hub's socket: hello, welcome and rejoin, the hub's messages handed
 * to the page's handler with seqs of the page's own (a new core on the hub counts from 1
 * again, a page's handler never goes back), and the page's reports carried to the hub.
 */
export function createDeviceLink(deps: LinkDeps) {
  let socket: SocketLike | null = null;
  // A device that joined before is away from its hub until it is welcomed back.
  let status: LinkStatus = deps.store.record() ? 'away' : 'joining';
  let code = deps.code;
  let attempt = 0;
  let cancelRetry: (() => void) | null = null;
  let nextInvoke = 1;
  const pending = new Map<number, { resolve(value: unknown): void; reject(error: Error): void }>();
  const held = new Map<string, object>();
  // Each page seq handed to the handler, with the hub seq it stands for in its epoch.
  let epoch = 0;
  let pageSeq = 0;
  let lastHubSeq = 0;
  const hubSeqOf = new Map<number, { epoch: number; seq: number }>();
  // What the hub last knew of the plate and the lock: a report away from it is a change by hand.
  const agreedOf = (state: { plate: Plate; locked: boolean }) => JSON.stringify([state.plate, state.locked]);
  let agreed = agreedOf(deps.state());
  let changedAway = deps.store.record()?.changedAway ?? false;
  let changedSinceHello = false;

  const setStatus = (next: LinkStatus) => {
    if (next === status) return;
    status = next;
    deps.status(next);
  };
  const ended = () => status === 'refused' || status === 'removed' || status === 'codeRefused' || status === 'full';

  const markChangedAway = () => {
    if (changedAway) return;
    changedAway = true;
    const record = deps.store.record();
    if (record) deps.store.keep({ ...record, changedAway: true });
  };

  const send = (text: string) => socket?.send(text);

  const hello = (open: SocketLike) => {
    const state = deps.state();
    changedSinceHello = false;
    agreed = agreedOf(state);
    const name = deps.store.record()?.name ?? deps.name;
    open.send(helloText({ name, screen: state.screen, plate: state.plate, locked: state.locked, fullscreen: state.fullscreen, changedAway }));
  };

  const connect = () => {
    cancelRetry = null;
    const record = deps.store.record();
    const credential: { token: string } | { code: string } | null = record ? { token: record.token } : code ? { code } : null;
    if (!credential) {
      setStatus('codeRefused');
      return;
    }
    const url = `${deps.hub.replace(/^http/, 'ws')}/device/socket`;
    let opened: SocketLike;
    try {
      opened = deps.open(url, socketProtocol(credential));
    } catch (error) {
      deps.log(`quillora: the hub's socket could not be opened: ${describe(error)}`);
      retry();
      return;
    }
    socket = opened;
    let wasOpen = false;
    opened.onopen = () => {
      wasOpen = true;
      hello(opened);
    };
    opened.onmessage = (event) => {
      if (socket === opened) receive(opened, event.data);
    };
    opened.onclose = (event) => {
      if (socket !== opened) return;
      socket = null;
      if (!wasOpen && 'code' in credential) refusedOrAway(credential.code);
      else closed(event.code, 'token' in credential);
    };
  };

  const refusedOrAway = (tried: string) => {
    deps
      .codeValid(tried)
      .catch(() => null)
      .then((valid) => {
        if (valid === false) closed(closeCodes.refused, false);
        else retry();
      });
  };

  const retry = () => {
    if (ended() || cancelRetry) return;
    cancelRetry = deps.after(reconnectPauseMs(attempt), connect);
    attempt += 1;
  };

  const closed = (closeCode: number, withToken: boolean) => {
    for (const { resolve } of pending.values()) resolve(undefined);
    pending.clear();
    if (closeCode === closeCodes.removed) {
      removed();
    } else if (closeCode === closeCodes.full) {
      // Trying again would only be refused again until a device is removed on the hub.
      setStatus('full');
    } else if (closeCode === closeCodes.refused) {
      if (withToken) {
        deps.store.forget();
        // A join address opened again: with the token refused, the code joins afresh, under the same name.
        if (code !== null) {
          attempt = 0;
          connect();
          return;
        }
        setStatus('refused');
      } else {
        code = null;
        setStatus('codeRefused');
      }
    } else {
      if (status === 'online') setStatus('away');
      retry();
    }
  };

  const removed = () => {
    deps.store.forget();
    setStatus('removed');
    socket?.close();
    socket = null;
  };

  const toPage = (message: CoreMessage, hubSeq: number) => {
    pageSeq += 1;
    hubSeqOf.set(pageSeq, { epoch, seq: hubSeq });
    if (message.fullscreen !== undefined) deps.fullscreenAsked(message.fullscreen);
    deps.dispatch({ ...message, seq: pageSeq });
    // The handler takes the plate at once; the lock only renders later, so it is read from the message.
    const now = deps.state();
    agreed = agreedOf({ plate: now.plate, locked: message.locked ?? now.locked });
  };

  const welcome = (opened: SocketLike, message: Extract<HubMessage, { type: 'welcome' }>) => {
    const record = deps.store.record();
    const token = message.token ?? record?.token;
    if (!token) {
      deps.log('quillora: the hub welcomed this device without a token; it cannot rejoin on its own');
      opened.close();
      return;
    }
    changedAway = false;
    deps.store.keep({ token, name: message.name, hub: deps.hub, changedAway });
    code = null;
    attempt = 0;
    epoch += 1;
    lastHubSeq = 0;
    hubSeqOf.clear();
    setStatus('online');
    // The hello carried the state, unless it changed after the hello; the rest held goes now.
    if (!changedSinceHello) held.delete('reportState');
    for (const [operation, args] of held) carry(operation, args);
    held.clear();
  };

  const receive = (opened: SocketLike, data: unknown) => {
    const reading = readHubMessage(data);
    if ('error' in reading) {
      deps.log(`quillora: the hub sent ${reading.error}; ignored`);
      // A browser may not close with 1009 itself; it drops the socket and joins again.
      if (reading.tooLarge) opened.close();
      return;
    }
    const message = reading.message;
    if (message.type !== 'welcome' && message.type !== 'removed' && status !== 'online') {
      deps.log(`quillora: the hub sent ${message.type} before its welcome; ignored`);
      return;
    }
    switch (message.type) {
      case 'welcome':
        welcome(opened, message);
        break;
      case 'load':
        epoch += 1;
        lastHubSeq = 0;
        toPage({ seq: 1, plate: message.plate, locked: message.locked, fullscreen: message.fullscreen }, 0);
        break;
      case 'message':
        if (message.message.seq <= lastHubSeq) {
          // Repeated: the handler acknowledges its latest again.
          deps.dispatch({ seq: pageSeq });
        } else {
          lastHubSeq = message.message.seq;
          toPage(message.message, message.message.seq);
        }
        break;
      case 'reply': {
        const waiting = pending.get(message.id);
        pending.delete(message.id);
        if ('error' in message) waiting?.reject(new Error(message.error));
        else waiting?.resolve(message.value);
        break;
      }
      case 'removed':
        removed();
        break;
    }
  };

  /** Sends one report now, answered by the hub's reply. */
  const carry = (operation: string, args: object): Promise<unknown> => {
    const id = nextInvoke;
    nextInvoke += 1;
    const text = invokeText(id, operation, args);
    if (!withinBytes(text, sendLimit(operation))) return Promise.reject(new Error(`${operation} is larger than the hub takes`));
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      send(text);
    });
  };

  /**
   * The page's acknowledgement names its own seq; the hub's is the one it stood for. The
   * page's acknowledgements only grow, so the seqs before it are not needed again.
   */
  const forHub = (operation: string, args: object): object => {
    if (operation !== 'reportState') return args;
    const applied = (args as { applied?: unknown }).applied;
    if (typeof applied !== 'number') return args;
    const entry = hubSeqOf.get(applied);
    for (const seq of hubSeqOf.keys()) {
      if (seq >= applied) break;
      hubSeqOf.delete(seq);
    }
    return { ...args, applied: entry && entry.epoch === epoch ? entry.seq : 0 };
  };

  return {
    start: connect,
    status: () => status,
    /** The page's reports; anything else a device does not do. */
    report(operation: string, args: object): Promise<unknown> {
      if (!reports.has(operation)) return Promise.reject(new Error(`${operation} is not for a device`));
      if (operation === 'reportState') {
        const fields = args as { plate: Plate; locked: boolean };
        const now = agreedOf(fields);
        if (status === 'away' && now !== agreed) {
          markChangedAway();
          changedSinceHello = true;
        }
        if (status === 'online') agreed = now;
      }
      if (status !== 'online') {
        held.set(operation, forHub(operation, args));
        return Promise.resolve(undefined);
      }
      return carry(operation, forHub(operation, args));
    },
    screen(screen: DeviceScreen) {
      if (status === 'online') send(screenText(screen));
    },
    fullscreen(on: boolean) {
      if (status === 'online') send(fullscreenText(on));
    },
    /** The page is shown again (the phone woke): a link that is away tries at once. */
    wake() {
      if (status !== 'away' && status !== 'joining') return;
      if (!cancelRetry) return;
      cancelRetry();
      attempt = 0;
      connect();
    },
  };
}

export type DeviceLink = ReturnType<typeof createDeviceLink>;
