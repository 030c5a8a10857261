import type { Store, ViewSize } from '../state';

/** What following the view reads from the page's global scope. */
export interface ViewScope {
  innerWidth: number;
  innerHeight: number;
  devicePixelRatio: number;
  addEventListener(type: 'resize', listener: () => void): void;
  removeEventListener(type: 'resize', listener: () => void): void;
  matchMedia(query: string): Pick<MediaQueryList, 'addEventListener' | 'removeEventListener'>;
}

export const readView = (scope: ViewScope): ViewSize => ({
  width: scope.innerWidth,
  height: scope.innerHeight,
  ratio: scope.devicePixelRatio || 1,
});

/**
 * Keeps the store's view at the window's size and device-pixel ratio, from now on: a resize,
 * a zoom or a move to a screen of another scale. A new size drops the still, which no longer
 * shows one pixel per device pixel; `onChanged` is told whether a still was up. Returns the
 * means to stop.
 */
export function followView(store: Store, scope: ViewScope, onChanged: (stillDropped: boolean) => void): () => void {
  // A change of ratio alone need not resize the window; only a query on the ratio sees it.
  let query: ReturnType<ViewScope['matchMedia']> | null = null;
  const update = () => {
    const before = store.snapshot();
    store.set({ view: readView(scope) });
    const after = store.snapshot();
    if (after.view !== before.view) onChanged(before.cachedStill !== null);
  };
  const watchRatio = () => {
    query?.removeEventListener('change', ratioChanged);
    query = scope.matchMedia(`(resolution: ${readView(scope).ratio}dppx)`);
    query.addEventListener('change', ratioChanged);
  };
  function ratioChanged() {
    watchRatio();
    update();
  }
  watchRatio();
  update();
  scope.addEventListener('resize', update);
  return () => {
    scope.removeEventListener('resize', update);
    query?.removeEventListener('change', ratioChanged);
  };
}
