import type { Plate } from '../plate/plateRecord';
import type { Store } from '../state/store';

/** The DOM event the host dispatches on the window with one message as its detail. */
export const hostMessageEvent = 'quillora:host-message';

/** What the page's own controls do, as the host's messages need them. */
export interface HostMessageDeps {
  store: Store;
  isLocked(): boolean;
  toggleLock(): void;
  isFullscreen(): boolean;
  toggleFullscreen(): Promise<void>;
  enterFullscreen(): Promise<void>;
  /** A plate change dropped the still: a new one is taken once nothing is moving. */
  recapture(): void;
  /**
   * The message is applied; `withLock` when it toggled the lock, whose own report (once the
   * lock has rendered) carries the acknowledgement.
   */
  applied(seq: number, withLock: boolean): void;
  logError(line: string): void;
}

/**
 * Applies the host's messages `{seq, plate?, locked?, fullscreen?}` as the page's own
 * controls would: the plate through the store (a locked screen takes it too: only the sheet
 * is locked out), the lock and fullscreen through their controllers, with their messages.
 * The plate's values are the host's parsers' own, taken as they come. Each seq is applied
 * once; an older or repeated one is acknowledged again, not applied.
 */
export function createHostMessageHandler(deps: HostMessageDeps): (detail: unknown) => void {
  let last = 0;
  return (detail) => {
    if (typeof detail !== 'object' || detail === null) return;
    const { seq, plate, locked, fullscreen } = detail as Record<string, unknown>;
    if (typeof seq !== 'number' || !Number.isSafeInteger(seq) || seq < 1) {
      deps.logError('quillora: a host message without a valid seq was ignored');
      return;
    }
    if (seq <= last) {
      deps.applied(last, false);
      return;
    }
    last = seq;
    if (typeof plate === 'object' && plate !== null) {
      const before = deps.store.version();
      // The store drops the still itself when the plate changes.
      deps.store.set(plate as Partial<Plate>);
      if (deps.store.version() !== before) deps.recapture();
    }
    let withLock = false;
    if (typeof locked === 'boolean' && locked !== deps.isLocked()) {
      deps.toggleLock();
      withLock = true;
    }
    if (fullscreen === true && !deps.isFullscreen()) {
      deps.enterFullscreen().catch((error: unknown) => deps.logError(`Host fullscreen error: ${String(error)}`));
    } else if (fullscreen === false && deps.isFullscreen()) {
      void deps.toggleFullscreen();
    }
    deps.applied(seq, withLock);
  };
}
