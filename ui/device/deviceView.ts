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

/** The away mark shows on an unlocked plate that has joined but cannot reach its hub now. */
export const showsAwayMark = ({ status, locked }: DeviceView): boolean => !locked && status === 'away';
