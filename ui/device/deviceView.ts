import type { LinkStatus } from './deviceLink';

/** What the device's own marks show: the link to the hub and whether the plate is locked. */
export interface DeviceView {
  status: LinkStatus;
  locked: boolean;
}

export function createDeviceView(initial: DeviceView) {
  let current = initial;
  const listeners = new Set<(view: DeviceView) => void>();
  return {
    current: () => current,
    set(change: Partial<DeviceView>) {
      const next = { ...current, ...change };
      if (next.status === current.status && next.locked === current.locked) return;
      current = next;
      listeners.forEach((listener) => listener(current));
    },
    subscribe(listener: (view: DeviceView) => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export type DeviceViewStore = ReturnType<typeof createDeviceView>;

/**
 * What shows over the plate: nothing over a locked one (it is being filmed); on an unlocked
 * one, the away mark while it cannot reach its hub, or the end of its link.
 */
export function shownMark({ status, locked }: DeviceView): 'away' | 'removed' | 'refused' | 'codeRefused' | 'full' | null {
  if (locked) return null;
  if (status === 'away' || status === 'removed' || status === 'refused' || status === 'codeRefused' || status === 'full') return status;
  return null;
}
