import { useEffect } from 'preact/hooks';

/** Whether the plate is in use: fullscreen or locked, as it is during a take. */
export interface PlateUse {
  inUse(): boolean;
  /** Calls `listener` at every change; gives back the call that stops it. */
  subscribe(listener: () => void): () => void;
}

let inUse = false;
const listeners = new Set<() => void>();

export const plateUse: PlateUse = {
  inUse: () => inUse,
  subscribe(listener) {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

/** Publishes whether the screen's plate is in use, for what must not disturb it. */
export function usePlateInUse(active: boolean): void {
  useEffect(() => {
    inUse = active;
    for (const listener of [...listeners]) listener();
  }, [active]);
}
