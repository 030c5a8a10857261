/** Writes sw.js into a built site, listing every other file a phone's web app needs under a digest of them all. */
export function writeOfflineWorker(site: string): void;
