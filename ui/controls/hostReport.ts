import { useEffect, useMemo } from 'preact/hooks';
import { hostBridgeGlobal } from '../state/environment';
import { plateFields, plateOf, type Plate } from '../plate/plateRecord';
import { quilloraState, type Store } from '../state/store';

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
 * the same one. The lock goes at once; plate changes are gathered for a moment.
 */
export function createHostReporter(deps: HostReportDeps) {
  let locked = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const send = () => {
    clearTimeout(timer);
    timer = undefined;
    if (!deps.invoke) return;
    const plate: Plate = plateOf(deps.store.snapshot());
    deps.invoke('reportState', { locked, plate }).catch((error: unknown) => {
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
    stop() {
      clearTimeout(timer);
      unsubscribe();
    },
  };
}

type HostScope = { [hostBridgeGlobal]?: { invoke(window: string, operation: string, args: object): Promise<unknown> } };

/** Reports the lock and the plate to the host, when there is one. */
export function useHostReport(isLocked: boolean): void {
  const reporter = useMemo(() => {
    const bridge = (globalThis as HostScope)[hostBridgeGlobal];
    return createHostReporter({
      invoke: bridge ? (operation, args) => bridge.invoke('main', operation, args) : undefined,
      store: quilloraState,
      logError: (line) => console.error(line),
    });
  }, []);
  useEffect(() => reporter.stop, [reporter]);
  useEffect(() => reporter.lock(isLocked), [reporter, isLocked]);
}
