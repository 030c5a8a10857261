import { plateUse, type PlateUse } from '../controls/plateInUse';
import { detectDevicePage, hostBridgeGlobal } from '../state/environment';

/**
 * In a plain browser, registers the offline worker that the build writes beside the pages
 * (sw.js), once the page has loaded, so it never competes with the first paint. Never
 * inside the desktop program, which serves every file from itself, nor on a joined device's
 * page, which its hub serves (its own script is not among the worker's files). When a newer build's
 * worker takes over a page that an older one served, the page loads once more, so that
 * page and files are of the same build; but never while the plate is in use (a reload drops
 * fullscreen, the lock and the wake lock in the middle of a take): then it waits until the
 * plate is neither fullscreen nor locked, or for the next start.
 */
export function registerOfflineWorker(scope: typeof globalThis = globalThis, use: PlateUse = plateUse): void {
  if (hostBridgeGlobal in scope || detectDevicePage(scope) || !('serviceWorker' in scope.navigator)) return;
  const workers = scope.navigator.serviceWorker;
  const servedByWorker = workers.controller !== null;
  let newBuild = false;
  const reloadWhenFree = () => {
    if (newBuild && !use.inUse()) scope.location.reload();
  };
  workers.addEventListener('controllerchange', () => {
    if (!servedByWorker) return;
    newBuild = true;
    reloadWhenFree();
  });
  use.subscribe(reloadWhenFree);
  const register = () => {
    workers.register('./sw.js').catch((error: unknown) => console.error('Offline worker not registered:', error));
  };
  if (scope.document.readyState === 'complete') register();
  else scope.addEventListener('load', register, { once: true });
}
