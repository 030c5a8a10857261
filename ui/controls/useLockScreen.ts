import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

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
  toggleLock(): void;
  /** Drops the pending hide timer (the screen goes away). */
  dispose(): void;
}

export function createLockController(deps: LockDeps): LockController {
  let state: Readonly<LockState> = initialLockState;
  let hideTimer: ReturnType<typeof setTimeout> | undefined;
  const update = (next: Readonly<LockState>) => {
    state = next;
    deps.onChange(state);
  };

  return {
    toggleLock() {
      const locked = !state.isLocked;
      update({
        isLocked: locked,
        lockMessage: locked ? 'Screen Locked' : 'Screen Unlocked',
        lockMessageColor: locked ? 'red' : 'green',
        showLockMessage: true,
      });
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
    },
    dispose() {
      clearTimeout(hideTimer);
      hideTimer = undefined;
    },
  };
}

/** The screen lock; given the fullscreen controller's `enterFullscreen`. */
export function useLockScreen(enterFullscreen: () => Promise<void>) {
  const [state, setState] = useState<Readonly<LockState>>(initialLockState);
  const enter = useRef(enterFullscreen);
  enter.current = enterFullscreen;
  const controller = useMemo(
    () =>
      createLockController({
        enterFullscreen: () => enter.current(),
        onChange: setState,
        logError: (line) => console.error(line),
      }),
    [],
  );
  useEffect(() => controller.dispose, [controller]);
  return { ...state, toggleLock: controller.toggleLock };
}
