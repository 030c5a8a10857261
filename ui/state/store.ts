import { useEffect, useMemo, useReducer } from 'preact/hooks';
import { defaultPlate, type Plate } from '../plate/plateRecord';
import { createObservable } from './observable';

/** The size the screen is shown at: logical (CSS) pixels and device pixels per logical pixel. */
export interface ViewSize {
  readonly width: number;
  readonly height: number;
  readonly ratio: number;
}

/**
 * Everything the screen shows. One record for the whole interface; the plate fields are
 * remembered across starts (see plateRecord.ts), the view and the still are not.
 */
export interface QuilloraState extends Plate {
  /** The screen's size, which the still was taken at; zero until the screen first reads it. */
  view: ViewSize;
  /**
   * The still of the finished screen: the canvas the capture painted, shown as it is. Only
   * the capture writes it; the store drops it on any write of another field, a new view
   * size among them.
   */
  cachedStill: HTMLCanvasElement | null;
}

export type QuilloraField = keyof QuilloraState;

export const quilloraInitialState: Readonly<QuilloraState> = Object.freeze({
  ...defaultPlate,
  view: Object.freeze({ width: 0, height: 0, ratio: 1 }),
  cachedStill: null,
});

const sameView = (a: ViewSize, b: ViewSize) => a.width === b.width && a.height === b.height && a.ratio === b.ratio;

export interface Change {
  field: QuilloraField;
  value: unknown;
  previous: unknown;
}

/**
 * An observable record: field-by-field merge by identity, a version counter, frozen
 * snapshots cached per version, and one delivery of all queued changes at the end of the
 * current task however many writes happened in it.
 */
export function createStore(initial: Readonly<QuilloraState>) {
  const values: QuilloraState = { ...initial };
  const delivered = createObservable<readonly Change[]>([]);
  let version = 0;
  let cached: { version: number; snapshot: Readonly<QuilloraState> } | null = null;
  let queue: Change[] = [];

  const deliver = () => {
    const changes = queue;
    queue = [];
    delivered.set(changes);
  };

  return {
    set(partial: Partial<QuilloraState>): void {
      // A view of the size already held is no write: the still shows that size exactly.
      const given = partial.view !== undefined && sameView(partial.view, values.view) ? { ...partial, view: values.view } : partial;
      // Every other write of a field the screen shows drops the still, even a write of the
      // value already there: the screen renders live again and the next rest takes a new still.
      const dropsStill = Object.keys(given).some((field) => field !== 'cachedStill' && !(field === 'view' && given.view === values.view));
      const write = dropsStill ? { ...given, cachedStill: null } : given;
      for (const field of Object.keys(write) as QuilloraField[]) {
        const value = write[field];
        const previous = values[field];
        if (Object.is(previous, value)) continue;
        (values as unknown as Record<string, unknown>)[field] = value;
        version += 1;
        if (queue.length === 0) queueMicrotask(deliver);
        queue.push({ field, value, previous });
      }
    },
    snapshot(): Readonly<QuilloraState> {
      if (cached?.version !== version) cached = { version, snapshot: Object.freeze({ ...values }) };
      return cached.snapshot;
    },
    version: (): number => version,
    subscribe: delivered.subscribe,
  };
}

export type Store = ReturnType<typeof createStore>;

export const quilloraState: Store = createStore(quilloraInitialState);

/** The only way the interface writes screen settings. */
export function setQuilloraState(partial: Partial<QuilloraState>): void {
  quilloraState.set(partial);
}

/**
 * Wraps a snapshot so that every field the view reads while rendering is recorded; the
 * view renders again only when one of those fields changes.
 */
function trackReads(snapshot: Readonly<QuilloraState>, reads: Set<QuilloraField>): Readonly<QuilloraState> {
  return new Proxy(snapshot, {
    get(target, key, receiver) {
      if (typeof key === 'string' && key in target) reads.add(key as QuilloraField);
      return Reflect.get(target, key, receiver);
    },
  });
}

/** Whether any field read during the last render differs between two snapshots. */
export function readFieldChanged(
  reads: ReadonlySet<QuilloraField>,
  before: Readonly<QuilloraState>,
  after: Readonly<QuilloraState>,
): boolean {
  for (const field of reads) if (!Object.is(before[field], after[field])) return true;
  return false;
}

/**
 * The read tracking behind `useQuilloraState`, kept apart from Preact. `render` hands out the
 * newest snapshot and records the fields read from it; `connect` subscribes and calls
 * `onStale` whenever one of those fields has changed since that render.
 */
export function createReadTracker(store: Store, onStale: () => void) {
  let rendered = store.snapshot();
  const reads = new Set<QuilloraField>();
  const check = () => {
    if (readFieldChanged(reads, rendered, store.snapshot())) onStale();
  };
  return {
    render(): Readonly<QuilloraState> {
      rendered = store.snapshot();
      reads.clear();
      return trackReads(rendered, reads);
    },
    connect(): () => void {
      const unsubscribe = store.subscribe(check);
      // A write that landed between the render and this subscription was delivered to nobody.
      check();
      return unsubscribe;
    },
  };
}

/** The only way views read screen settings: a read-only snapshot with read tracking. */
export function useQuilloraState(store: Store = quilloraState): Readonly<QuilloraState> {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const tracker = useMemo(() => createReadTracker(store, () => rerender(0)), [store]);
  useEffect(() => tracker.connect(), [tracker]);
  // Every render, ours or a parent's, reads the newest values.
  return tracker.render();
}
