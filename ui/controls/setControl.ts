import { hostBridgeGlobal, inProgramWindow, storageOf } from '../state/environment';
import { createObservable, useObservable, type Observable } from '../state/observable';
import { readDevices, readJoin, readQrRows, type Device, type JoinCode } from './joinDevices';

/** One of the station's servers, as the host reports it. */
export interface ControlServer {
  port: number;
  listening: boolean;
  /** Why it does not listen, when it could not start. */
  error?: string;
  /** Why its port could not be used, in a few words ("in use by another program"). */
  cause?: string;
}

/** Set control as the host runs it; never the key, which the filmed plate must not show. */
export interface ControlStatus {
  on: boolean;
  name: string;
  osc: ControlServer;
  /** OSC over TCP; null from a host that does not report it. */
  oscTcp: ControlServer | null;
  /** The multicast group's server, when the station joins one. */
  multicast: ControlServer | null;
  http: ControlServer;
  /** The control page's address and its QR code (rows of '1' dark, '0' light), while HTTP listens. */
  page: { address: string; qr: string[] } | null;
  /** The code devices join this station with, while HTTP listens. */
  join: JoinCode | null;
  /** The devices joined to this station, online or away. */
  devices: Device[];
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

function readServer(value: unknown): ControlServer | null {
  if (!isRecord(value) || typeof value.port !== 'number' || typeof value.listening !== 'boolean') return null;
  return {
    port: value.port,
    listening: value.listening,
    ...(typeof value.error === 'string' ? { error: value.error } : {}),
    ...(typeof value.cause === 'string' && value.cause !== '' ? { cause: value.cause } : {}),
  };
}

function readPage(value: unknown): ControlStatus['page'] {
  if (!isRecord(value) || typeof value.address !== 'string' || !Array.isArray(value.qr)) return null;
  return { address: value.address, qr: readQrRows(value.qr) };
}

/** The host's report, or null when it is not one. */
export function readControlStatus(value: unknown): ControlStatus | null {
  if (!isRecord(value) || typeof value.on !== 'boolean' || typeof value.name !== 'string') return null;
  const osc = readServer(value.osc);
  const http = readServer(value.http);
  if (!osc || !http) return null;
  return {
    on: value.on,
    name: value.name,
    osc,
    oscTcp: readServer(value.oscTcp),
    multicast: readServer(value.multicast),
    http,
    page: readPage(value.page),
    join: readJoin(value.join),
    devices: readDevices(value.devices),
  };
}

/**
 * One line per server that could not start: "OSC port 9000: in use by another program" ("OSC
 * over TCP", "Multicast", "HTTP"), or the host's reason.
 */
export function controlProblems(status: ControlStatus): string[] {
  if (!status.on) return [];
  const problems: string[] = [];
  const servers = [['OSC', status.osc], ['OSC over TCP', status.oscTcp], ['Multicast', status.multicast], ['HTTP', status.http]] as const;
  for (const [label, server] of servers) {
    if (server === null || server.listening) continue;
    if (server.cause !== undefined) problems.push(`${label} port ${server.port}: ${server.cause}`);
    else if (server.error !== undefined) problems.push(server.error);
  }
  return problems;
}

/**
 * The SVG path of the QR code's dark modules, one unit each, with a run of dark modules in a
 * row drawn as one rectangle.
 */
export function qrPath(rows: readonly string[]): string {
  let path = '';
  rows.forEach((row, y) => {
    for (const run of row.matchAll(/1+/g)) path += `M${run.index} ${y}h${run[0].length}v1h-${run[0].length}z`;
  });
  return path;
}

/** The web-storage key of the control switch: "on" or absent. */
export const controlStorageKey = 'quillora.control';

type Invoke = (operation: string, args: object) => Promise<unknown>;

export interface SetControlDeps {
  storage: Storage | null;
  /** The host's bridge call (the program only). */
  invoke: Invoke;
  log(line: string): void;
}

/**
 * The sheet's control switch. The page asks the host what runs; when the user last turned
 * control on and it does not run, the page starts it. The command line's `--control` runs
 * control for its start whatever the switch says, and is not remembered; a change made with
 * the switch is, like any other setting.
 */
export function createSetControl(deps: SetControlDeps) {
  const status = createObservable<ControlStatus | null>(null);
  const take = (answer: unknown) => {
    const read = readControlStatus(answer);
    if (!read) throw new Error(`the host's control report is malformed: ${JSON.stringify(answer)}`);
    status.set(read);
  };
  const failed = (what: string) => (error: unknown) => {
    deps.log(`quillora: ${what}: ${error instanceof Error ? error.message : String(error)}`);
  };
  const refusal = (what: string) => (error: unknown) => {
    failed(what)(error);
    return error instanceof Error ? error.message : String(error);
  };
  const remembered = (): boolean => {
    try {
      return deps.storage?.getItem(controlStorageKey) === 'on';
    } catch {
      return false;
    }
  };
  const ask = (on: boolean) => deps.invoke('setControl', { on }).then(take);
  return {
    current: status.current,
    /** Learns what runs, and starts control when the user left it on. */
    start(): Promise<void> {
      return deps
        .invoke('controlStatus', {})
        .then((answer) => {
          take(answer);
          if (remembered() && status.current()?.on === false) return ask(true);
          return undefined;
        })
        .catch(failed('set control could not be read'));
    },
    set(on: boolean): Promise<void> {
      try {
        if (on) deps.storage?.setItem(controlStorageKey, 'on');
        else deps.storage?.removeItem(controlStorageKey);
      } catch (error) {
        failed('the control switch could not be remembered')(error);
      }
      return ask(on).catch(failed(`set control could not be turned ${on ? 'on' : 'off'}`));
    },
    /** Asks again what runs: devices join and leave while the sheet shows them. */
    refresh(): Promise<void> {
      return deps.invoke('controlStatus', {}).then(take).catch(failed('set control could not be read'));
    },
    /** A new join code (the old one no longer admits anyone); the host's reason when it refuses, else null. */
    newJoinCode(): Promise<string | null> {
      return deps.invoke('newJoinCode', {}).then(take).then(() => null, refusal('a new join code could not be made'));
    },
    /** Removes a device: its token stops working at once. The host's reason when it refuses, else null. */
    removeDevice(name: string): Promise<string | null> {
      return deps.invoke('removeDevice', { name }).then(take).then(() => null, refusal(`${name} could not be removed`));
    },
    subscribe: status.subscribe,
  };
}

export type SetControl = ReturnType<typeof createSetControl>;

type HostScope = {
  [hostBridgeGlobal]?: { invoke(window: string, operation: string, args: object): Promise<unknown> };
  localStorage?: Storage;
};

let pageControl: SetControl | null | undefined;

/** This page's control switch, made on first use; none in a plain browser or on a joined device. */
export function setControl(): SetControl | null {
  if (pageControl !== undefined) return pageControl;
  const scope = globalThis as HostScope;
  const bridge = scope[hostBridgeGlobal];
  // A joined device is driven through its hub: set control is the hub's, not the device's.
  pageControl = bridge && inProgramWindow()
    ? createSetControl({ storage: storageOf(scope), invoke: (operation, args) => bridge.invoke('main', operation, args), log: console.warn })
    : null;
  void pageControl?.start();
  return pageControl;
}

/** What a page without a host is told: nothing, ever. */
const unknownStatus: Observable<ControlStatus | null> = createObservable(null);

/** What the host runs, followed as it changes (null until known, and in a plain browser). */
export function useControlStatus(): ControlStatus | null {
  return useObservable(setControl() ?? unknownStatus);
}
