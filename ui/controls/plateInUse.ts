import { useEffect } from 'preact/hooks';
import { createObservable } from '../state/observable';

/** Whether the plate is in use: fullscreen or locked, as it is during a take. */
export interface PlateUse {
  inUse(): boolean;
  /** Calls `listener` at every change; gives back the call that stops it. */
  subscribe(listener: () => void): () => void;
}

const inUse = createObservable(false);

export const plateUse: PlateUse = { inUse: inUse.current, subscribe: inUse.subscribe };

/** Publishes whether the screen's plate is in use, for what must not disturb it. */
export function usePlateInUse(active: boolean): void {
  useEffect(() => inUse.set(active), [active]);
}
