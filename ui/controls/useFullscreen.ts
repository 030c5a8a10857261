import { useEffect, useMemo, useState } from 'preact/hooks';
import { hostBridgeGlobal } from '../state/environment';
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
}

export interface FullscreenActions {
  /** Asks the host once whether the window is fullscreen; nothing without the bridge. */
  start(): Promise<void>;
  /** Switches to the opposite of the window's actual state; failures are logged, never thrown. */
  toggleFullscreen(): Promise<void>;
  /** Makes the window fullscreen; failures go to the caller. */
  enterFullscreen(): Promise<void>;
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createFullscreenActions(deps: FullscreenDeps): FullscreenActions {
  // Bumped by every recorded change, so a start answer that arrives after an action is dropped.
  let changes = 0;
  const record = (value: boolean) => {
    changes += 1;
    deps.record(value);
  };
  const current = async () => (await deps.loadClient()).getCurrent();

  return {
    async start() {
      if (!deps.hasBridge()) return;
      const before = changes;
      try {
        const answer = await (await current()).isFullscreen();
        if (changes === before) deps.record(answer);
      } catch (error) {
        deps.logError(`Fullscreen error from the host: ${describe(error)}`);
      }
    },
    async toggleFullscreen() {
      try {
        const handle = await current();
        const next = !(await handle.isFullscreen());
        await handle.setFullscreen(next);
        record(next);
      } catch (error) {
        deps.logError(`Fullscreen error from the host: ${describe(error)}`);
      }
    },
    async enterFullscreen() {
      const handle = await current();
      await handle.setFullscreen(true);
      record(true);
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
      }),
    [],
  );

  useEffect(() => {
    void actions.start();
  }, [actions]);

  // Without the host the document's fullscreen is the window's, and the browser can leave it
  // on its own (its Escape handling); follow it so the record never claims a state that is gone.
  useEffect(() => {
    const follow = () => {
      if (!(hostBridgeGlobal in globalThis)) setIsFullscreen(document.fullscreenElement !== null);
    };
    document.addEventListener('fullscreenchange', follow);
    return () => document.removeEventListener('fullscreenchange', follow);
  }, []);

  return { isFullscreen, toggleFullscreen: actions.toggleFullscreen, enterFullscreen: actions.enterFullscreen };
}
