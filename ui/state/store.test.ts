import { describe, expect, it, vi } from 'vitest';
import { createReadTracker, createStore, quilloraInitialState, type Change } from './store';

/** Stands in for a captured canvas: the store only keeps and drops it. */
const aStill = {} as HTMLCanvasElement;

/** Lets the store's end-of-task delivery run. */
const settle = () => new Promise<void>((done) => setTimeout(done, 0));

function storeWithLog() {
  const store = createStore(quilloraInitialState);
  const deliveries: Change[][] = [];
  store.subscribe((changes) => deliveries.push([...changes]));
  return { store, deliveries };
}

describe('store merge and delivery', () => {
  it('merges field by field in the order named, counting one version per changed field', async () => {
    const { store, deliveries } = storeWithLog();
    store.set({ cachedStill: aStill });
    await settle();
    store.set({ infiniteScrollHorizontal: true, infiniteScroll: false, cachedStill: null });
    expect(store.version()).toBe(3);
    expect(store.snapshot()).toMatchObject({ infiniteScrollHorizontal: true, infiniteScroll: false, iconSize: 50 });
    await settle();
    expect(deliveries[1].map((c) => [c.field, c.value, c.previous])).toEqual([
      ['infiniteScrollHorizontal', true, false],
      ['cachedStill', null, aStill],
    ]);
  });

  it.each([
    ['the value already held', {}, { iconName: 'add' as const }, 0],
    ['NaN over NaN', { iconSize: NaN }, { iconSize: NaN }, 0],
    ['-0 over 0', { iconSize: 0 }, { iconSize: -0 }, 1],
    ['a fractional size', {}, { iconSize: 50.25 }, 1],
  ])('compares by identity: %s', async (_, start, write, changes) => {
    const { store, deliveries } = storeWithLog();
    store.set(start);
    await settle();
    deliveries.length = 0;
    const before = store.version();
    store.set(write);
    await settle();
    expect(store.version() - before).toBe(changes);
    expect(deliveries).toHaveLength(changes);
  });

  it('delivers all writes of one synchronous run together, after the run', async () => {
    const { store, deliveries } = storeWithLog();
    store.set({ iconName: 'close', cachedStill: null });
    store.set({ iconSize: 70 });
    store.set({ iconSize: 80 });
    expect(deliveries).toEqual([]);
    await settle();
    expect(deliveries).toHaveLength(1);
    expect(deliveries[0].map((c) => c.field)).toEqual(['iconName', 'iconSize', 'iconSize']);
    store.set({ iconSize: 90 });
    await settle();
    expect(deliveries).toHaveLength(2);
  });

  it('caches one frozen snapshot per version', () => {
    const store = createStore(quilloraInitialState);
    const first = store.snapshot();
    expect(store.snapshot()).toBe(first);
    expect(Object.isFrozen(first)).toBe(true);
    store.set({ iconColor: '#fff' });
    const second = store.snapshot();
    expect(second).not.toBe(first);
    expect(first.iconColor).toBe('#000000');
    expect(() => {
      (second as { iconColor: string }).iconColor = 'red';
    }).toThrow(TypeError);
  });

  it('keeps delivering to the other subscribers when one throws', async () => {
    const store = createStore(quilloraInitialState);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const after = vi.fn();
    store.subscribe(() => {
      throw new Error('view failed');
    });
    store.subscribe(after);
    store.set({ iconName: 'round' });
    await settle();
    expect(after).toHaveBeenCalledOnce();
    expect(error).toHaveBeenCalledOnce();
    error.mockRestore();
  });
});

describe('the still', () => {
  it.each([
    ['a changed field the screen shows', { iconSize: 80 }, null],
    ['the value already held', { backgroundColor: '#009933', backgroundPattern: null }, null],
    ['a shown field together with a still', { iconName: 'tag' as const, cachedStill: {} as HTMLCanvasElement }, null],
    ['a new still alone', { cachedStill: aStill }, aStill],
    ['a wider view', { view: { width: 1921, height: 1080, ratio: 1 } }, null],
    ['another device-pixel ratio', { view: { width: 1920, height: 1080, ratio: 2 } }, null],
  ])('a write of %s leaves the still it should', async (_, write, still) => {
    const { store, deliveries } = storeWithLog();
    store.set({ view: { width: 1920, height: 1080, ratio: 1 } });
    store.set({ cachedStill: {} as HTMLCanvasElement });
    await settle();
    store.set(write);
    expect(store.snapshot().cachedStill).toBe(still);
    await settle();
    // The drop reaches the views in the same delivery as the change that caused it.
    expect(deliveries).toHaveLength(2);
  });

  it('keeps the still through a write of the view size it was taken at', async () => {
    const { store, deliveries } = storeWithLog();
    store.set({ view: { width: 1280, height: 720, ratio: 1.5 } });
    store.set({ cachedStill: aStill });
    await settle();
    const { view } = store.snapshot();
    store.set({ view: { width: 1280, height: 720, ratio: 1.5 } });
    expect(store.snapshot().view).toBe(view);
    expect(store.snapshot().cachedStill).toBe(aStill);
    await settle();
    expect(deliveries).toHaveLength(1);
  });
});

describe('read tracking of views', () => {
  type Snapshot = ReturnType<ReturnType<typeof createStore>['snapshot']>;

  /** A view that reads some fields on each render and renders again whenever told to. */
  function view(store: ReturnType<typeof createStore>, read: (s: Snapshot) => unknown) {
    const stale = vi.fn(() => read(tracker.render()));
    const tracker = createReadTracker(store, stale);
    read(tracker.render());
    return { tracker, stale };
  }

  it('renders a view again only when a field it read changed', async () => {
    const store = createStore(quilloraInitialState);
    const marker = view(store, ({ iconName, iconSize, iconColor }) => [iconName, iconSize, iconColor]);
    const screen = view(store, ({ markersPattern, cachedStill }) => [markersPattern, cachedStill]);
    marker.tracker.connect();
    screen.tracker.connect();

    store.set({ cachedStill: aStill });
    await settle();
    expect(marker.stale).not.toHaveBeenCalled();
    expect(screen.stale).toHaveBeenCalledOnce();

    store.set({ iconSize: 12.5, cachedStill: null });
    await settle();
    expect(marker.stale).toHaveBeenCalledOnce();
    expect(screen.stale).toHaveBeenCalledTimes(2);
  });

  it('keeps the old render when a field changes and changes back within one run', async () => {
    const store = createStore(quilloraInitialState);
    const { tracker, stale } = view(store, (s) => s.backgroundColor);
    tracker.connect();
    store.set({ backgroundColor: '#0047BB' });
    store.set({ backgroundColor: '#009933' });
    await settle();
    expect(stale).not.toHaveBeenCalled();
  });

  it('catches a write that lands between the render and the subscription', async () => {
    const store = createStore(quilloraInitialState);
    const { tracker, stale } = view(store, (s) => s.markersPattern);
    store.set({ markersPattern: 'pattern5' });
    await settle();
    tracker.connect();
    expect(stale).toHaveBeenCalledOnce();
  });

  it('forgets reads of an earlier render and stops after unsubscribing', async () => {
    const store = createStore(quilloraInitialState);
    const stale = vi.fn();
    const tracker = createReadTracker(store, stale);
    void tracker.render().iconName;
    const disconnect = tracker.connect();
    void tracker.render().iconColor;
    store.set({ iconName: 'close' });
    await settle();
    expect(stale).not.toHaveBeenCalled();
    disconnect();
    store.set({ iconColor: '#fff' });
    await settle();
    expect(stale).not.toHaveBeenCalled();
  });
});
