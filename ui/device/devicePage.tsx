import { render, type VNode } from 'preact';
import { hostMessageEvent } from '../controls/hostMessages';
import { setWakeLockFallback } from '../controls/useWakeLock';
import { plateOf } from '../plate/plateRecord';
import { hostBridgeGlobal, quilloraState } from '../state';
import { screenSizes } from '../state/screenSize';
import { createDeviceFullscreen } from './deviceFullscreen';
import { createDeviceLink, type SocketLike } from './deviceLink';
import { DeviceMarks } from './DeviceMarks';
import { createDeviceStore, type DeviceStore, type ScreenChoice } from './deviceRecord';
import { createDeviceView } from './deviceView';
import { JoinScreen } from './JoinScreen';
import { readJoinCode, type DeviceScreen } from './protocol';
import { stillVideoKeeper } from './stillVideo';

/** Screen changes (a turn, a resize) come in bursts: the hub hears the one they settle on. */
const screenReportDelayMs = 150;

function openSocket(url: string, protocol: string): SocketLike {
  const socket = new WebSocket(url, protocol);
  const like: SocketLike = {
    send: (text) => socket.send(text),
    close: () => socket.close(),
    onopen: null,
    onmessage: null,
    onclose: null,
  };
  socket.onopen = () => like.onopen?.();
  socket.onmessage = (event) => like.onmessage?.({ data: event.data });
  socket.onclose = (event) => like.onclose?.({ code: event.code });
  return like;
}

const round2 = (value: number) => Math.round(value * 100) / 100;

/** The screen as the hello and the screen message describe it. */
function deviceScreen(store: DeviceStore): DeviceScreen {
  const ratio = window.devicePixelRatio || 1;
  const { mmPerDevicePx } = screenSizes().current();
  const choice = store.screen();
  const mm =
    mmPerDevicePx === null
      ? null
      : { width: round2(window.screen.width * ratio * mmPerDevicePx), height: round2(window.screen.height * ratio * mmPerDevicePx) };
  return {
    cssWidth: window.innerWidth,
    cssHeight: window.innerHeight,
    ratio,
    mm,
    mmSource: mm === null ? 'unknown' : choice?.mmSource === 'model' ? 'model' : 'ruler',
    model: mm !== null && choice?.mmSource === 'model' ? choice.model : null,
  };
}

function storageOf(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/**
 * Joins (or rejoins) the hub that served this page, puts a bridge over its socket where the
 * host's would be, and then shows the plate page `app` with the device's own marks.
 */
function joinHub(root: HTMLElement, app: VNode, store: DeviceStore, code: string | null, name: string) {
  const log = (line: string) => console.error(line);
  const view = createDeviceView({ status: store.record() ? 'away' : 'joining', locked: false });
  const fullscreen = createDeviceFullscreen(document, (on) => link.fullscreen(on), log);
  const link = createDeviceLink({
    hub: location.origin,
    open: openSocket,
    store,
    code,
    name,
    state: () => ({
      plate: plateOf(quilloraState.snapshot()),
      locked: view.current().locked,
      fullscreen: fullscreen.isOn(),
      screen: deviceScreen(store),
    }),
    dispatch: (message) => window.dispatchEvent(new CustomEvent(hostMessageEvent, { detail: message })),
    fullscreenAsked: (on) => fullscreen.asked(on),
    // The join address answers a valid code with a redirect and an unknown one with 404.
    codeValid: async (tried) => {
      const answer = await fetch(`/join/${tried}`, { redirect: 'manual', cache: 'no-store' });
      if (answer.type === 'opaqueredirect' || (answer.status >= 300 && answer.status < 400)) return true;
      return answer.status === 404 ? false : null;
    },
    status: (status) => {
      view.set({ status });
      document.documentElement.dataset.deviceLink = status;
      // The code is spent (or refused): it leaves the address, so a reload rejoins by token.
      if (status !== 'joining' && location.hash !== '') history.replaceState(null, '', location.pathname + location.search);
    },
    after: (ms, run) => {
      const timer = setTimeout(run, ms);
      return () => clearTimeout(timer);
    },
    log,
  });
  const bridge = Object.freeze({
    invoke(_window: string, operation: string, args: object): Promise<unknown> {
      if (operation === 'isFullscreen') return Promise.resolve(fullscreen.isOn());
      if (operation === 'setFullscreen') return fullscreen.set((args as { fullscreen?: unknown }).fullscreen === true);
      if (operation === 'reportState') view.set({ locked: (args as { locked?: unknown }).locked === true });
      return link.report(operation, args);
    },
  });
  Object.defineProperty(window, hostBridgeGlobal, { value: bridge, enumerable: false, configurable: false, writable: false });
  document.documentElement.dataset.deviceLink = view.current().status;

  let screenTimer: ReturnType<typeof setTimeout> | undefined;
  const screenChanged = () => {
    clearTimeout(screenTimer);
    screenTimer = setTimeout(() => link.screen(deviceScreen(store)), screenReportDelayMs);
  };
  window.addEventListener('resize', screenChanged);
  screenSizes().subscribe(() => {
    store.keepScreen({ mmSource: 'ruler', model: null });
    screenChanged();
  });
  const wake = () => {
    if (document.visibilityState === 'visible') link.wake();
  };
  document.addEventListener('visibilitychange', wake);
  window.addEventListener('online', wake);

  root.textContent = '';
  render(
    <>
      {app}
      <DeviceMarks view={view} />
    </>,
    root,
  );
  link.start();
}

/**
 * A device page: a device that joined this hub rejoins with its kept token, even from a join
 * address, so that it stays one device under one name (the code joins afresh only if the hub
 * refuses the token); any other joins with the address's code.
 */
export function startDevicePage(root: HTMLElement, app: VNode): void {
  setWakeLockFallback(() => stillVideoKeeper((line) => console.error(line)));
  const store = createDeviceStore(storageOf(), console.warn);
  const code = readJoinCode(new URLSearchParams(location.hash.slice(1)).get('join') ?? '');
  const record = store.record();
  if (record && record.hub === location.origin) {
    joinHub(root, app, store, code, record.name);
    return;
  }
  // A token kept for another hub is of no use here.
  if (record) store.forget();
  const join = (name: string, size: ScreenChoice | null) => {
    if (size) store.keepScreen(size);
    render(null, root);
    joinHub(root, app, store, code, name);
  };
  root.textContent = '';
  render(<JoinScreen initialName={store.lastName()} askSize={store.screen() === null} onJoin={join} code={code} />, root);
}
