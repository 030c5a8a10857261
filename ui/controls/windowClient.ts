import { hostBridgeGlobal } from '../state/environment';

/** The window that shows this page, as the host knows it. */
export interface WindowHandle {
  readonly label: string;
  isFullscreen(): Promise<boolean>;
  setFullscreen(on: boolean): Promise<void>;
}

interface HostBridge {
  invoke(window: string, operation: string, args: object): Promise<unknown>;
}

interface WindowLabels {
  all: readonly string[];
  current: string;
}

type HostScope = {
  [hostBridgeGlobal]?: HostBridge;
  __QUILLORA_WINDOWS__?: WindowLabels;
};

/** The program names its only window "main"; used when the host gives no label record. */
const defaultLabel = 'main';

function hostHandle(bridge: HostBridge, label: string): WindowHandle {
  return {
    label,
    async isFullscreen() {
      const answer = await bridge.invoke(label, 'isFullscreen', {});
      if (typeof answer !== 'boolean') throw new Error(`isFullscreen answered ${JSON.stringify(answer)}, not a boolean`);
      return answer;
    },
    async setFullscreen(on) {
      await bridge.invoke(label, 'setFullscreen', { fullscreen: on });
    },
  };
}

/** A plain browser: the document's own fullscreen, entered and left on the root element. */
function documentHandle(doc: Document): WindowHandle {
  return {
    label: defaultLabel,
    isFullscreen: async () => doc.fullscreenElement !== null,
    async setFullscreen(on) {
      if (on) {
        if (doc.fullscreenElement !== doc.documentElement) await doc.documentElement.requestFullscreen();
      } else if (doc.fullscreenElement !== null) {
        await doc.exitFullscreen();
      }
    },
  };
}

/**
 * The current window. Looks for the host's bridge anew at each call, so a page that runs
 * without it (a plain browser) falls back to the document's fullscreen.
 */
export function getCurrent(scope: object = globalThis, doc: Document = document): WindowHandle {
  const host = scope as HostScope;
  const bridge = host[hostBridgeGlobal];
  if (!(hostBridgeGlobal in host) || bridge === undefined) return documentHandle(doc);
  return hostHandle(bridge, host.__QUILLORA_WINDOWS__?.current ?? defaultLabel);
}
