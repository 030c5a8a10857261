import { useEffect, useMemo, useState } from 'preact/hooks';
import { hostBridgeGlobal, inProgramWindow } from '../state/environment';
import { afterFrame } from '../kit/afterFrame';
import { startsFullscreen, startsLocked } from '../state/startup';
import type { WindowHandle } from './windowClient';

export interface WindowClient {
  getCurrent(): WindowHandle;
}

export interface FullscreenDeps {
  /** Whether the host's bridge is installed; asked at every operation. */
  hasBridge(): boolean;
  /** Loads the window-control client (a separate script, fetched on first use). */
  loadClient(): Promise<WindowClient>;
  /** Receives every new value of the recorded fullscreen state. */
  record(isFullscreen: boolean): void;
  logError(line: string): void;
  /** The start asked for fullscreen: make sure of it instead of only asking. */
  startsFullscreen?: boolean;
}

export interface FullscreenActions {
  /**
   * Asks the host once whether the window is fullscreen (or, for a start asked to be
   * fullscreen, makes it so); nothing without the bridge.
   */
  start(): Promise<void>;
  /** Switches to the opposite of the window's actual state; failures are logged, never thrown. */
  toggleFullscreen(): Promise<void>;
  /** Makes the window fullscreen; failures go to the caller. */
  enterFullscreen(): Promise<void>;
  /** The window changed by itself (a browser leaving its fullscreen on Escape). */
  observe(isFullscreen: boolean): void;
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Changes run one at a time, each after the one asked for before it has finished, so the
 * window ends in the state the last request asked for. The record shows the state the window
 * is being switched to as soon as a change is asked for: a held Escape sees "windowed" at its
 * first repeat and cannot switch fullscreen back on. When the last change has finished the
 * record shows what the host confirmed (the state before, if the change failed).
 */
export function createFullscreenActions(deps: FullscreenDeps): FullscreenActions {
  let confirmed = false;
  let shown = false;
  let waiting = 0;
  let changes = 0;
  let last: Promise<unknown> = Promise.resolve();
  const show = (value: boolean) => {
    shown = value;
    deps.record(value);
  };
  const current = async () => (await deps.loadClient()).getCurrent();

  /** Queues `change`, which resolves with the state it left the window in. */
  const queue = (expected: boolean, change: (handle: WindowHandle) => Promise<boolean>): Promise<void> => {
    changes += 1;
    waiting += 1;
    show(expected);
    const run = last.then(async () => {
      try {
        confirmed = await change(await current());
      } finally {
        waiting -= 1;
        if (waiting === 0 && shown !== confirmed) show(confirmed);
      }
    });
    last = run.catch(() => undefined);
    return run;
  };

  return {
    async start() {
      if (!deps.hasBridge()) return;
      const before = changes;
      try {
        if (deps.startsFullscreen) {
          await queue(true, async (handle) => {
            await handle.setFullscreen(true);
            return true;
          });
          return;
        }
        const answer = await (await current()).isFullscreen();
        if (changes === before) {
          confirmed = answer;
          show(answer);
        }
      } catch (error) {
        deps.logError(`Fullscreen error from the host: ${describe(error)}`);
      }
    },
    toggleFullscreen() {
      return queue(!shown, async (handle) => {
        const next = !(await handle.isFullscreen());
        await handle.setFullscreen(next);
        return next;
      }).catch((error: unknown) => {
        deps.logError(`Fullscreen error from the host: ${describe(error)}`);
      });
    },
    enterFullscreen() {
      return queue(true, async (handle) => {
        await handle.setFullscreen(true);
        return true;
      });
    },
    observe(isFullscreen) {
      confirmed = isFullscreen;
      if (waiting === 0) show(isFullscreen);
    },
  };
}

const loadWindowClient = (): Promise<WindowClient> => import('./windowClient');

/** The interface's single owner of the window's fullscreen state. */
export function useFullscreen() {
  const [isFullscreen, setIsFullscreen] = useState(false);
  const actions = useMemo(
    () =>
      createFullscreenActions({
        hasBridge: () => hostBridgeGlobal in globalThis,
        loadClient: loadWindowClient,
        record: setIsFullscreen,
        logError: (line) => console.error(line),
        startsFullscreen: startsFullscreen() || startsLocked(),
      }),
    [],
  );

  // A start asked to be fullscreen is made so at once; otherwise the window client is
  // loaded and asked once the first frame is drawn.
  useEffect(() => {
    if (!(startsFullscreen() || startsLocked())) return afterFrame(() => void actions.start());
    void actions.start();
    return undefined;
  }, [actions]);

  // Outside the program (a browser, a joined device) the document's fullscreen is the window's, and the browser can leave it
  // on its own (its Escape handling); follow it so the record never claims a state that is gone.
  useEffect(() => {
    const follow = () => {
      if (!inProgramWindow()) actions.observe(document.fullscreenElement !== null);
    };
    document.addEventListener('fullscreenchange', follow);
    return () => document.removeEventListener('fullscreenchange', follow);
  }, [actions]);

  return { isFullscreen, toggleFullscreen: actions.toggleFullscreen, enterFullscreen: actions.enterFullscreen };
}
