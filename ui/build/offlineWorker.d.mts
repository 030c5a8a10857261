/** Writes sw.js into a built site, listing every other file of it under a digest of them all. */
export function writeOfflineWorker(site: string): void;
