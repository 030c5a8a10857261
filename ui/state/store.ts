import { useEffect, useReducer, useRef } from 'preact/hooks';
import { colors } from './palettes';

/** Everything the screen shows. One record for the whole interface, never saved. */
export interface QuilloraState {
  iconName: string;
  backgroundColor: string;
  backgroundPattern: string | null;
  iconColor: string;
  iconSize: number;
  markersPattern: string;
  infiniteScroll: boolean;
  infiniteScrollHorizontal: boolean;
  cachedScreenUri: string | null;
}

export type QuilloraField = keyof QuilloraState;

export const quilloraInitialState: Readonly<QuilloraState> = Object.freeze({
  iconName: 'add',
  backgroundColor: colors.green,
  backgroundPattern: null,
  iconColor: '#000',
  iconSize: 50,
  markersPattern: 'pattern1',
  infiniteScroll: false,
  infiniteScrollHorizontal: false,
  cachedScreenUri: null,
});

export interface Change {
  field: QuilloraField;
  value: unknown;
  previous: unknown;
}

type Listener = (changes: readonly Change[]) => void;

/**
 * An observable record: field-by-field merge by identity, a version counter, frozen
 * snapshots cached per version, and one delivery of all queued changes at the end of the
 * current task however many writes happened in it.
 */
export function createStore(initial: Readonly<QuilloraState>) {
  const values: QuilloraState = { ...initial };
  const listeners = new Set<Listener>();
  let version = 0;
  let cached: { version: number; snapshot: Readonly<QuilloraState> } | null = null;
  let queue: Change[] = [];

  const deliver = () => {
    const changes = queue;
    queue = [];
    for (const listener of [...listeners]) listener(changes);
  };

  return {
    set(partial: Partial<QuilloraState>): void {
      for (const field of Object.keys(partial) as QuilloraField[]) {
        const value = partial[field];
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
    subscribe(listener: Listener): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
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

/** The only way views read screen settings: a read-only snapshot with read tracking. */
export function useQuilloraState(store: Store = quilloraState): Readonly<QuilloraState> {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const rendered = useRef<Readonly<QuilloraState>>(store.snapshot());
  const reads = useRef(new Set<QuilloraField>());

  // A render that is not one of ours (a parent's) still picks up the newest values.
  rendered.current = store.snapshot();
  reads.current.clear();

  useEffect(
    () =>
      store.subscribe(() => {
        if (readFieldChanged(reads.current, rendered.current, store.snapshot())) rerender(0);
      }),
    [store],
  );

  return trackReads(rendered.current, reads.current);
}
