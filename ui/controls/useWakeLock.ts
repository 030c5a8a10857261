import { useEffect, useMemo } from 'preact/hooks';
import { hostBridgeGlobal } from '../state/environment';

/** What a held screen wake lock offers: the browser's `WakeLockSentinel`, or a test's. */
export interface HeldWakeLock {
  release(): Promise<void>;
  addEventListener(type: 'release', listener: () => void): void;
}

export interface WakeLockDeps {
  /** Asks for a screen wake lock; the browser refuses while the page is hidden. */
  request(): Promise<HeldWakeLock>;
  logError(line: string): void;
}

export interface WakeLock {
  /** Whether the screen should be kept awake now. */
  set(wanted: boolean): void;
  /** The page is visible again: the browser dropped the lock when it was hidden, so take it anew. */
  visible(): void;
}

/** Holds one screen wake lock while it is wanted, and takes it again after the browser let it go. */
export function createWakeLock(deps: WakeLockDeps): WakeLock {
  let wanted = false;
  let held: HeldWakeLock | null = null;
  let asking = false;

  const take = async () => {
    if (!wanted || held || asking) return;
    asking = true;
    try {
      const lock = await deps.request();
      if (!wanted) {
        void lock.release();
        return;
      }
      held = lock;
      lock.addEventListener('release', () => {
        if (held === lock) held = null;
      });
    } catch (error) {
      deps.logError(`Screen wake lock refused: ${error instanceof Error ? error.message : String(error)}`);
    } finally {
      asking = false;
    }
  };

  return {
    set(on) {
      wanted = on;
      if (on) {
        void take();
      } else if (held) {
        const lock = held;
        held = null;
        void lock.release();
      }
    },
    visible() {
      void take();
    },
  };
}

interface WakeLockNavigator {
  wakeLock?: { request(type: 'screen'): Promise<HeldWakeLock> };
}

/**
 * Keeps the screen awake while `active` (fullscreen or locked), in a plain browser. The
 * desktop program keeps its display awake itself, and browsers without the Screen Wake Lock
 * API get nothing.
 */
export function useWakeLock(active: boolean): void {
  const lock = useMemo(() => {
    // Also runs while the pages are pre-rendered, where there is no navigator.
    const wakeLock = (globalThis.navigator as WakeLockNavigator | undefined)?.wakeLock;
    if (hostBridgeGlobal in globalThis || !wakeLock) return null;
    return createWakeLock({ request: () => wakeLock.request('screen'), logError: (line) => console.error(line) });
  }, []);

  useEffect(() => {
    lock?.set(active);
  }, [lock, active]);

  useEffect(() => {
    if (!lock) return undefined;
    const onVisibility = () => {
      if (document.visibilityState === 'visible') lock.visible();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      lock.set(false);
    };
  }, [lock]);
}
