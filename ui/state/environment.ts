const mobileAgent = /Android|webOS|iPhone|iPad|iPod|BlackBerry|IEMobile|Opera Mini/i;

/** Global the host installs before any page script runs; absent in a plain browser. */
export const hostBridgeGlobal = '__QUILLORA_HOST__';

/**
 * A phone or tablet browser, never the desktop host: the host's bridge object marks the
 * program's own window, which always gets the desktop layouts.
 */
export function detectMobileWeb(scope: { navigator?: { userAgent?: string } } & object): boolean {
  const nav = scope.navigator;
  if (!nav) return false;
  if (hostBridgeGlobal in scope) return false;
  return mobileAgent.test(nav.userAgent ?? '');
}

export const isMobileWeb: boolean = detectMobileWeb(globalThis);

/** The origin's local storage, or null where there is none or it is refused (reading it may throw). */
export function storageOf(scope: { localStorage?: Storage }): Storage | null {
  try {
    return scope.localStorage ?? null;
  } catch {
    return null;
  }
}
