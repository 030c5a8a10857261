import { useEffect, useMemo } from 'preact/hooks';
import { hostBridgeGlobal } from '../state/environment';
import type { ScrollAxis } from '../plate/values';

/**
 * The scrolling marker field at rest with nothing over it: the host may then move a native
 * picture of it with the wheel, faster than the web engine can, and give it back at the
 * offset it stopped at (see EndlessScrollSurface's scroll-to event).
 */
export interface BareField {
  axis: ScrollAxis;
  /** The copy spacing: the period of the picture along the axis. */
  spacing: number;
  offset: number;
}

/** Longer than every fade over the field (the lock message fades out in 300 ms). */
export const bareFieldDelayMs = 400;

export interface FieldReportDeps {
  /** The host's bridge call, or undefined in a plain browser. */
  invoke?: (operation: string, args: object) => Promise<unknown>;
  logError(line: string): void;
}

/**
 * Tells the host whether the field is bare: at once when it is not, and only once every
 * fade over it has ended when it is, each time it comes to rest again.
 */
export function createFieldReporter(deps: FieldReportDeps) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let reported = false;
  const send = (field: BareField | null) => {
    reported = field !== null;
    deps.invoke?.('reportField', { field }).catch((error: unknown) => {
      deps.logError(`Reporting the scrolling field to the host failed: ${error instanceof Error ? error.message : String(error)}`);
    });
  };
  return {
    set(field: BareField | null) {
      clearTimeout(timer);
      timer = undefined;
      if (field !== null) timer = setTimeout(() => send(field), bareFieldDelayMs);
      else if (reported) send(null);
    },
    stop() {
      clearTimeout(timer);
    },
  };
}

type HostScope = { [hostBridgeGlobal]?: { invoke(window: string, operation: string, args: object): Promise<unknown> } };

/** Reports `field` (a new object each time the field rests) to the host, when there is one. */
export function useFieldReport(field: BareField | null): void {
  const reporter = useMemo(() => {
    const bridge = (globalThis as HostScope)[hostBridgeGlobal];
    return createFieldReporter({
      invoke: bridge ? (operation, args) => bridge.invoke('main', operation, args) : undefined,
      logError: (line) => console.error(line),
    });
  }, []);
  useEffect(() => reporter.stop, [reporter]);
  useEffect(() => reporter.set(field), [reporter, field]);
}
