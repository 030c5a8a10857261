import { useEffect, useState } from 'preact/hooks';

/** A value that tells who listens when it changes. */
export interface Observable<T> {
  current(): T;
  /** Calls `listener` with each new value; gives back the call that stops it. */
  subscribe(listener: (value: T) => void): () => void;
}

export interface Settable<T> extends Observable<T> {
  /** Holds `value` and hands it to every listener, unless it is the value already held. */
  set(value: T): void;
}

/**
 * One value and its listeners. A listener that throws is logged and the others are still
 * told: one failing view must not keep a change from the rest.
 */
export function createObservable<T>(initial: T): Settable<T> {
  let value = initial;
  const listeners = new Set<(value: T) => void>();
  return {
    current: () => value,
    set(next: T): void {
      if (Object.is(next, value)) return;
      value = next;
      // A copy: a listener may subscribe or unsubscribe while it is told.
      for (const listener of [...listeners]) {
        try {
          listener(next);
        } catch (error) {
          console.error('quillora: a subscriber failed:', error);
        }
      }
    },
    subscribe(listener: (value: T) => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The observable's value, rendering again whenever it changes. */
export function useObservable<T>(observable: Observable<T>): T {
  const [value, setValue] = useState(observable.current);
  useEffect(() => {
    // A change between the render and this subscription was told to nobody.
    setValue(observable.current());
    return observable.subscribe(setValue);
  }, [observable]);
  return value;
}
