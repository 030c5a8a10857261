const mobileAgent = /Android|webOS|iPhone|iPad|iPod|BlackBerry|IEMobile|Opera Mini/i;

/** Global the host installs before any page script runs; absent in a plain browser. */
export const hostBridgeGlobal = '__QUILLORA_HOST__';

/**
 * A joined device's page: served by its hub under `/device/` over HTTP(S). There the page
 * puts a bridge of its own over the hub's socket where the host's would be.
 */
export function detectDevicePage(scope: { location?: { protocol?: string; pathname?: string } } & object): boolean {
  const at = scope.location;
  return (at?.protocol === 'http:' || at?.protocol === 'https:') && (at.pathname ?? '').startsWith('/device/');
}

export const isDevicePage: boolean = detectDevicePage(globalThis);

/**
 * A phone or tablet browser, never the desktop host: the host's bridge object marks the
 * program's own window, which always gets the desktop layouts; a device page's own bridge
 * does not.
 */
export function detectMobileWeb(scope: { navigator?: { userAgent?: string } } & object): boolean {
  const nav = scope.navigator;
  if (!nav) return false;
  if (hostBridgeGlobal in scope && !detectDevicePage(scope)) return false;
  return mobileAgent.test(nav.userAgent ?? '');
}

export const isMobileWeb: boolean = detectMobileWeb(globalThis);

/** The program's own window, whose host keeps the display awake and owns the window's fullscreen. */
export const inProgramWindow = (scope: object = globalThis): boolean => hostBridgeGlobal in scope && !detectDevicePage(scope);

/** The origin's local storage, or null where there is none or it is refused (reading it may throw). */
export function storageOf(scope: { localStorage?: Storage }): Storage | null {
  try {
    return scope.localStorage ?? null;
  } catch {
    return null;
  }
}
