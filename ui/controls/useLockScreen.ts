import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { startsLocked } from '../state/startup';

export interface LockState {
  isLocked: boolean;
  lockMessage: string;
  /** Standard colour names, not palette entries. */
  lockMessageColor: 'red' | 'green';
  showLockMessage: boolean;
}

export const initialLockState: Readonly<LockState> = Object.freeze({
  isLocked: false,
  lockMessage: '',
  lockMessageColor: 'green',
  showLockMessage: false,
});

/** How long the lock message stays after the most recent toggle. */
export const lockMessageMs = 2000;

export interface LockDeps {
  /** Started on locking and not awaited; a failure neither shows nor undoes the lock. */
  enterFullscreen(): Promise<void>;
  onChange(state: Readonly<LockState>): void;
  logError(line: string): void;
}

export interface LockController {
  /** The state now; a start asked to be locked begins locked, with the lock's message. */
  state(): Readonly<LockState>;
  /** Once the screen shows: what locking does besides the state, for a start that begins locked. */
  start(): void;
  toggleLock(): void;
  /** Drops the pending hide timer (the screen goes away). */
  dispose(): void;
}

const switchedTo = (locked: boolean): Readonly<LockState> => ({
  isLocked: locked,
  lockMessage: locked ? 'Screen Locked' : 'Screen Unlocked',
  lockMessageColor: locked ? 'red' : 'green',
  showLockMessage: true,
});

export function createLockController(deps: LockDeps, startLocked = false): LockController {
  let state: Readonly<LockState> = startLocked ? switchedTo(true) : initialLockState;
  let hideTimer: ReturnType<typeof setTimeout> | undefined;
  let started = false;
  const update = (next: Readonly<LockState>) => {
    state = next;
    deps.onChange(state);
  };
  // Fullscreen on locking, and the message's hide timer.
  const follow = (locked: boolean) => {
    if (locked) {
      deps.enterFullscreen().catch((error: unknown) => {
        deps.logError(`Fullscreen on locking failed: ${error instanceof Error ? error.message : String(error)}`);
      });
    }
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => {
      hideTimer = undefined;
      update({ ...state, showLockMessage: false });
    }, lockMessageMs);
  };

  return {
    state: () => state,
    start() {
      if (started) return;
      started = true;
      if (startLocked && state.isLocked) follow(true);
    },
    toggleLock() {
      started = true;
      const locked = !state.isLocked;
      update(switchedTo(locked));
      follow(locked);
    },
    dispose() {
      clearTimeout(hideTimer);
      hideTimer = undefined;
    },
  };
}

/**
 * The screen lock; given the fullscreen controller's `enterFullscreen`. A start the host
 * asks to be locked renders locked from its first frame.
 */
export function useLockScreen(enterFullscreen: () => Promise<void>, startLocked = startsLocked()) {
  const enter = useRef(enterFullscreen);
  enter.current = enterFullscreen;
  const show = useRef<(state: Readonly<LockState>) => void>(() => {});
  const controller = useMemo(
    () =>
      createLockController(
        {
          enterFullscreen: () => enter.current(),
          onChange: (state) => show.current(state),
          logError: (line) => console.error(line),
        },
        startLocked,
      ),
    [],
  );
  const [state, setState] = useState<Readonly<LockState>>(controller.state);
  show.current = setState;
  useEffect(() => {
    controller.start();
    return controller.dispose;
  }, [controller]);
  return { ...state, toggleLock: controller.toggleLock };
}
