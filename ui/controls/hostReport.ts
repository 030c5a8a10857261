import { useEffect, useMemo, useRef } from 'preact/hooks';
import { hostBridgeGlobal } from '../state/environment';
import { plateFields, plateOf, type Plate } from '../plate/plateRecord';
import { quilloraState, type Store } from '../state/store';
import { createHostMessageHandler, hostMessageEvent } from './hostMessages';

/** Plate changes come in bursts (a slider drag): one report for each burst. */
export const plateReportDelayMs = 100;

export interface HostReportDeps {
  /** The host's bridge call, or undefined in a plain browser. */
  invoke?: (operation: string, args: object) => Promise<unknown>;
  store: Store;
  logError(line: string): void;
}

/**
 * Tells the host what the page shows: the lock, so that it keeps the display awake while
 * locked, and the plate, so that a reload after the web engine's process died starts with
 * the same one, and the highest of the host's messages applied. The lock goes at once; plate
 * changes are gathered for a moment.
 */
export function createHostReporter(deps: HostReportDeps) {
  let locked = false;
  let applied = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const send = () => {
    clearTimeout(timer);
    timer = undefined;
    if (!deps.invoke) return;
    const plate: Plate = plateOf(deps.store.snapshot());
    deps.invoke('reportState', { locked, plate, applied }).catch((error: unknown) => {
      deps.logError(`Reporting the screen to the host failed: ${error instanceof Error ? error.message : String(error)}`);
    });
  };
  const unsubscribe = deps.store.subscribe((changes) => {
    if (!changes.some((change) => (plateFields as readonly string[]).includes(change.field))) return;
    clearTimeout(timer);
    timer = setTimeout(send, plateReportDelayMs);
  });
  return {
    lock(isLocked: boolean) {
      locked = isLocked;
      send();
    },
    /** The host's message `seq` is applied; reported now, or with the lock's report when `later`. */
    applied(seq: number, later: boolean) {
      applied = Math.max(applied, seq);
      if (!later) send();
    },
    stop() {
      clearTimeout(timer);
      unsubscribe();
    },
  };
}

type HostScope = { [hostBridgeGlobal]?: { invoke(window: string, operation: string, args: object): Promise<unknown> } };

/** The controllers the host's messages go through, as of the latest render. */
export interface HostControls {
  isLocked: boolean;
  toggleLock(): void;
  isFullscreen: boolean;
  toggleFullscreen(): Promise<void>;
  enterFullscreen(): Promise<void>;
  recapture(): void;
}

/**
 * Reports the lock and the plate to the host, when there is one, and applies the host's
 * messages through the page's own controls. The listener is in place before the first report,
 * which tells the host the page is ready for messages.
 */
export function useHostReport(controls: HostControls): void {
  const latest = useRef(controls);
  latest.current = controls;
  const reporter = useMemo(() => {
    const bridge = (globalThis as HostScope)[hostBridgeGlobal];
    const reporter = createHostReporter({
      invoke: bridge ? (operation, args) => bridge.invoke('main', operation, args) : undefined,
      store: quilloraState,
      logError: (line) => console.error(line),
    });
    const handle = createHostMessageHandler({
      store: quilloraState,
      isLocked: () => latest.current.isLocked,
      toggleLock: () => latest.current.toggleLock(),
      isFullscreen: () => latest.current.isFullscreen,
      toggleFullscreen: () => latest.current.toggleFullscreen(),
      enterFullscreen: () => latest.current.enterFullscreen(),
      recapture: () => latest.current.recapture(),
      applied: (seq, later) => reporter.applied(seq, later),
      logError: (line) => console.error(line),
    });
    const listener = (event: Event) => handle((event as CustomEvent<unknown>).detail);
    if (bridge) globalThis.addEventListener(hostMessageEvent, listener);
    return {
      ...reporter,
      stop() {
        reporter.stop();
        globalThis.removeEventListener(hostMessageEvent, listener);
      },
    };
  }, []);
  useEffect(() => reporter.stop, [reporter]);
  const isLocked = controls.isLocked;
  useEffect(() => reporter.lock(isLocked), [reporter, isLocked]);
}
