import { useEffect, useMemo } from 'preact/hooks';
import { inProgramWindow } from '../state/environment';

/** What a held screen wake lock offers: the browser's `WakeLockSentinel`, or a test's. */
export interface HeldWakeLock {
  release(): Promise<void>;
  addEventListener(type: 'release', listener: () => void): void;
}

export interface WakeLockDeps {
  /** Asks for a screen wake lock; the browser refuses while the page is hidden. */
  request(): Promise<HeldWakeLock>;
  logError(line: string): void;
  /** Told each time a lock is taken or let go. */
  held?(on: boolean): void;
  /** The browser refused a lock. */
  refused?(): void;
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
      deps.held?.(true);
      lock.addEventListener('release', () => {
        if (held !== lock) return;
        held = null;
        deps.held?.(false);
      });
    } catch (error) {
      deps.logError(`Screen wake lock refused: ${error instanceof Error ? error.message : String(error)}`);
      deps.refused?.();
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
        deps.held?.(false);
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

/** How the screen is being kept awake, on the root element for anyone who must know (tests). */
export function markKeptAwake(by: 'wake-lock' | 'video' | null): void {
  if (by) document.documentElement.dataset.keepAwake = by;
  else delete document.documentElement.dataset.keepAwake;
}

let makeFallback: (() => WakeLock) | null = null;

/**
 * Gives the keeper for where the browser offers no wake lock, or refuses it: a joined
 * device's page gives its still video before the plate renders.
 */
export function setWakeLockFallback(make: () => WakeLock): void {
  makeFallback = make;
}

/**
 * The screen's keeper for this page: none in the program's window, whose host keeps its
 * display awake; the browser's wake lock where it is offered; the fallback, where one was
 * given, where the wake lock is missing (a page over plain HTTP) or refused.
 */
function screenKeeper(): WakeLock | null {
  // Also runs while the pages are pre-rendered, where there is no navigator.
  const wakeLock = (globalThis.navigator as WakeLockNavigator | undefined)?.wakeLock;
  if (inProgramWindow()) return null;
  const video = makeFallback?.() ?? null;
  if (!wakeLock) return video;
  let wanted = false;
  let keeper: WakeLock = createWakeLock({
    request: () => wakeLock.request('screen'),
    logError: (line) => console.error(line),
    held: (on) => markKeptAwake(on ? 'wake-lock' : null),
    refused() {
      if (!video || keeper === video) return;
      keeper = video;
      video.set(wanted);
    },
  });
  return {
    set(on) {
      wanted = on;
      keeper.set(on);
    },
    visible: () => keeper.visible(),
  };
}

/**
 * Keeps the screen awake while `active` (fullscreen or locked), in a browser and on a joined
 * device; the program's own window keeps its display awake itself.
 */
export function useWakeLock(active: boolean): void {
  const lock = useMemo(screenKeeper, []);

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
