import { describe, expect, it, vi } from 'vitest';
import type { PlateUse } from '../controls/plateInUse';
import { registerOfflineWorker } from './offline';

/** A page in a plain browser, its offline worker, and whether its plate is in use. */
function page({ servedByWorker, inUse, pathname = '/' }: { servedByWorker: boolean; inUse: boolean; pathname?: string }) {
  const workers = Object.assign(new EventTarget(), {
    controller: servedByWorker ? {} : null,
    register: vi.fn(() => Promise.resolve()),
  });
  const reload = vi.fn();
  const scope = { navigator: { serviceWorker: workers }, location: { reload, protocol: 'https:', pathname }, document: { readyState: 'complete' } };
  const listeners = new Set<() => void>();
  const use: PlateUse & { set(value: boolean): void } = {
    inUse: () => inUse,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    set(value) {
      inUse = value;
      for (const listener of listeners) listener();
    },
  };
  registerOfflineWorker(scope as unknown as typeof globalThis, use);
  const takeOver = () => workers.dispatchEvent(new Event('controllerchange'));
  return { reload, use, takeOver, workers };
}

describe('a new build taking over the page', () => {
  it('reloads a page an older worker served, once, when its plate is not in use', () => {
    const { reload, takeOver, workers } = page({ servedByWorker: true, inUse: false });
    expect(workers.register).toHaveBeenCalledWith('./sw.js');
    takeOver();
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('never reloads a page the first worker takes over: page and files are of one build', () => {
    const { reload, use, takeOver } = page({ servedByWorker: false, inUse: false });
    takeOver();
    use.set(true);
    use.set(false);
    expect(reload).not.toHaveBeenCalled();
  });

  it('leaves a plate in use as it is, and reloads once it is neither fullscreen nor locked', () => {
    const { reload, use, takeOver } = page({ servedByWorker: true, inUse: true });
    takeOver();
    use.set(true);
    expect(reload).not.toHaveBeenCalled();
    use.set(false);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('does not reload when the plate is freed before any new build arrived', () => {
    const { reload, use } = page({ servedByWorker: true, inUse: true });
    use.set(false);
    expect(reload).not.toHaveBeenCalled();
  });
});

it("registers no worker on a joined device's page, which its hub serves", () => {
  const { workers } = page({ servedByWorker: false, inUse: false, pathname: '/device/' });
  expect(workers.register).not.toHaveBeenCalled();
});
