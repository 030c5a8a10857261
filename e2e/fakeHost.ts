import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { openPage } from './harness/browser';

/**
 * The longest a test waits for the page to act on the fake host's answer. The fake host
 * answers at once, but a busy machine can hold the page up for seconds: the tests wait for
 * the answer's effect, and this only bounds how long a fault takes to show.
 */
export const hostAnswerMs = 10_000;

/** The control page's address the fake host gives, and its QR rows as libqrencode makes them. */
export const fakePageAddress = 'http://192.168.1.20:9080/';
const fakePageQr: unknown = JSON.parse(readFileSync(join(import.meta.dirname, 'fixtures', 'pageQr.json'), 'utf8'));
/** The join addresses the fake host gives in turn ("New join code" takes the next), and their QR rows by libqrencode. */
export const fakeJoinAddresses = ['http://192.168.1.20:9080/join/K7Q2M4XP', 'http://192.168.1.20:9080/join/M4XPK7Q2'] as const;
const fakeJoinQr = JSON.parse(readFileSync(join(import.meta.dirname, 'fixtures', 'joinQr.json'), 'utf8')) as Record<string, string[]>;
/** The join code a host reports, for one of the join addresses above. */
export const fakeJoin = (address: (typeof fakeJoinAddresses)[number]) => ({
  address,
  code: address.slice(-8),
  qr: fakeJoinQr[address],
  // A day from now, as a hub makes a code.
  expires: new Date(Date.now() + 86_400_000).toISOString(),
});
/** The devices joined to the fake host at start. */
export const fakeDevices = [
  { name: 'phone-1', online: true, screen: { cssWidth: 390, cssHeight: 844, ratio: 3, mm: null, mmSource: 'unknown', model: null } },
  { name: 'tablet-1', online: false, screen: null },
];

export interface FakeHostOptions {
  /** The window's fullscreen state at start. */
  fullscreen?: boolean;
  /** When set, every setFullscreen is refused with this text. */
  refuseSet?: string;
  /** Set control's report when it is off (its servers' ports, which may be in use once on). */
  control?: { name?: string; cause?: string };
}

export interface HostCall {
  window: string;
  operation: string;
  args: Record<string, unknown>;
}

/**
 * A page script that installs a bridge like the host's before any page script runs: the
 * window "main" whose fullscreen state the tests read back through `hostState`, and the
 * devices joined to it, which a test may change as devices join and leave.
 */
export function fakeHostScript({ fullscreen = false, refuseSet, control = {} }: FakeHostOptions = {}): string {
  return `(() => {
    const state = { fullscreen: ${fullscreen}, calls: [], devices: ${JSON.stringify(fakeDevices)} };
    const refuseSet = ${JSON.stringify(refuseSet ?? null)};
    const control = ${JSON.stringify({ name: 'stage-pc-1', ...control })};
    let controlOn = false;
    const joins = ${JSON.stringify(fakeJoinAddresses.map(fakeJoin))};
    let joinTurn = 0;
    // Like the host: the page's address, the join code and the devices while HTTP listens,
    // every port failing for the cause asked.
    const controlStatus = () => {
      const failed = controlOn && control.cause !== undefined;
      const server = (port) => ({ port, listening: controlOn && !failed,
        ...(failed ? { error: 'port ' + port + ' cannot be used: ' + control.cause, cause: control.cause } : {}) });
      const status = { on: controlOn, name: control.name, osc: server(9000), oscTcp: server(9000), multicast: { ...server(9001), group: '239.255.42.99' }, http: server(9080) };
      if (controlOn && !failed) {
        status.page = { address: ${JSON.stringify(fakePageAddress)}, qr: ${JSON.stringify(fakePageQr)} };
        status.join = joins[joinTurn % joins.length];
        status.devices = state.devices;
      }
      return status;
    };
    Object.defineProperty(window, '__fakeHost', { value: state });
    const invoke = (win, operation, args) => {
      state.calls.push({ window: win, operation, args });
      if (win !== 'main') return Promise.reject(new Error('window "' + win + '" not found'));
      if (operation === 'isFullscreen') return Promise.resolve(state.fullscreen);
      if (operation === 'setFullscreen') {
        if (refuseSet !== null) return Promise.reject(new Error(refuseSet));
        state.fullscreen = args.fullscreen === true;
        return Promise.resolve(null);
      }
      if (operation === 'reportState' || operation === 'reportDrawn' || operation === 'reportStill') return Promise.resolve(null);
      if (operation === 'controlStatus') return Promise.resolve(controlStatus());
      // Like the host, which writes the picture into its pictures folder and says where.
      if (operation === 'savePlate') return Promise.resolve({ path: '/pictures/Quillora/' + args.stem + '-digest.png' });
      if (operation === 'newJoinCode') {
        joinTurn += 1;
        return Promise.resolve(controlStatus());
      }
      if (operation === 'removeDevice') {
        if (!state.devices.some((d) => d.name === args.name)) return Promise.reject(new Error('no device named "' + args.name + '"'));
        state.devices = state.devices.filter((d) => d.name !== args.name);
        return Promise.resolve(controlStatus());
      }
      if (operation === 'setControl') {
        controlOn = args.on === true;
        return Promise.resolve(controlStatus());
      }
      return Promise.reject(new Error('window operation "' + operation + '" not permitted'));
    };
    Object.defineProperty(window, '__QUILLORA_HOST__', { value: Object.freeze({ invoke }) });
    Object.defineProperty(window, '__QUILLORA_WINDOWS__', {
      value: Object.freeze({ all: Object.freeze(['main']), current: 'main' }),
    });
  })();`;
}

/** The main screen under a fake host, at 1920 × 1080 unless told otherwise. */
export async function openWithHost(
  browser: Browser,
  origin: string,
  host: FakeHostOptions = {},
  size: { width?: number; height?: number } = {},
): Promise<Page> {
  const page = await openPage(browser, `${origin}/`, { ...size, initScript: fakeHostScript(host) });
  // The fullscreen controller's start call (a query, or the fullscreen a start asks for) has
  // been made: the page's other reports come earlier, and a key pressed before it would race it.
  await page.waitForFunction(() =>
    (window as unknown as { __fakeHost: { calls: HostCall[] } }).__fakeHost.calls.some(
      (c) => c.operation === 'isFullscreen' || c.operation === 'setFullscreen',
    ),
  );
  return page;
}

/** The fake host's window state and the calls it received. */
export function hostState(page: Page): Promise<{ fullscreen: boolean; calls: HostCall[] }> {
  return page.evaluate(() => (window as unknown as { __fakeHost: { fullscreen: boolean; calls: HostCall[] } }).__fakeHost);
}

/**
 * The window operations the host received, as "name(fullscreen)" texts. The page's reports of
 * what it shows (`reportState`, `reportDrawn`, `reportStill`), set control's and joining's calls and saved
 * pictures are left out: they change nothing about the window.
 */
export async function hostOperations(page: Page): Promise<string[]> {
  const { calls } = await hostState(page);
  return calls
    .filter((c) => !['reportState', 'reportDrawn', 'reportStill', 'controlStatus', 'setControl', 'newJoinCode', 'removeDevice', 'savePlate'].includes(c.operation))
    .map((c) => (c.operation === 'setFullscreen' ? `setFullscreen(${String(c.args.fullscreen)})` : c.operation));
}
