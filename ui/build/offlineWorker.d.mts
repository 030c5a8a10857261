/**
 * Writes sw.js into a built site, listing every other file a phone's web app needs under a
 * digest of them all; `deviceFiles` (relative to the site) are a joined device's alone.
 */
export function writeOfflineWorker(site: string, deviceFiles?: readonly string[]): void;
