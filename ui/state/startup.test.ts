import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { decodeStoredPlate, encodePlate, plateStorageKey, plateWriteDelayMs } from './persistence';
import { plateOf } from '../plate/plateRecord';
import { startPlate, startsLocked, type StartScope } from './startup';
import { createStore, quilloraInitialState } from './store';

/** A page scope with web storage that may refuse writes, and an optional start record. */
function page(stored: string | null, start?: unknown) {
  const items = new Map<string, string>();
  if (stored !== null) items.set(plateStorageKey, stored);
  const refuse = { writes: false };
  const writes: string[] = [];
  const listeners: (() => void)[] = [];
  const localStorage = {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => {
      if (refuse.writes) throw new Error('QuotaExceededError');
      writes.push(value);
      items.set(key, value);
    },
  } as unknown as Storage;
  const scope: StartScope = {
    localStorage,
    __QUILLORA_START__: start,
    addEventListener: (_type, listener) => listeners.push(listener),
  };
  return { scope, writes, refuse, hide: () => listeners.forEach((l) => l()), stored: () => items.get(plateStorageKey) };
}

function start(scope: StartScope) {
  const store = createStore(quilloraInitialState);
  const log = vi.fn();
  const changed = startPlate(store, scope, log);
  return { store, log, changed };
}

const blue = { ...plateOf(quilloraInitialState), backgroundColor: '#0047bb', keyBrightness: -1, iconSize: 80 };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('what a start shows', () => {
  it('shows the defaults the first time, silently', () => {
    const { store, log, changed } = start(page(null).scope);
    expect(store.snapshot()).toEqual(quilloraInitialState);
    expect(changed).toBe(false);
    expect(log).not.toHaveBeenCalled();
  });

  it('shows the remembered plate', () => {
    const { store, log, changed } = start(page(encodePlate(blue)).scope);
    expect(plateOf(store.snapshot())).toEqual(blue);
    expect(changed).toBe(true);
    expect(log).not.toHaveBeenCalled();
  });

  it.each([
    ['damaged', '{"kind":"quillora-plate","ver'],
    ['foreign', JSON.stringify({ theme: 'dark' })],
    ['not an object', '42'],
    ['null', 'null'],
  ])('shows the defaults for a %s record, with one console line', (_, text) => {
    const { store, log } = start(page(text).scope);
    expect(store.snapshot()).toEqual(quilloraInitialState);
    expect(log).toHaveBeenCalledOnce();
  });

  it('keeps the valid fields of an older record, with one console line', () => {
    const older = JSON.stringify({ kind: 'quillora-plate', version: 0, plate: { iconSize: 30, iconName: 'star', gone: 1 } });
    const { store, log } = start(page(older).scope);
    expect(store.snapshot()).toEqual({ ...quilloraInitialState, iconSize: 30 });
    expect(log).toHaveBeenCalledOnce();
    expect(log.mock.calls[0]![0]).toMatch(/version 0.*iconName.*gone/);
  });

  it('lays the start record over the remembered plate, as the host made it', () => {
    const asked = { plate: { backgroundColor: '#00b140', iconSize: 20 }, locked: true };
    const { store, log } = start(page(encodePlate(blue), asked).scope);
    expect(plateOf(store.snapshot())).toEqual({ ...blue, backgroundColor: '#00b140', iconSize: 20 });
    expect(log).not.toHaveBeenCalled();
  });

  it.each([
    [undefined, false],
    [{ locked: true }, true],
    [{ locked: 'yes' }, false],
    [{ plate: {} }, false],
    ['locked', false],
  ])('start record %o: locked %s', (record, locked) => {
    expect(startsLocked({ __QUILLORA_START__: record })).toBe(locked);
  });

  it('starts without storage where the page has none', () => {
    const refused = { get localStorage(): Storage { throw new DOMException('denied', 'SecurityError'); } };
    const { store, log } = start(refused);
    expect(store.snapshot()).toEqual(quilloraInitialState);
    expect(log).not.toHaveBeenCalled();
  });
});

describe('remembering', () => {
  it('writes once after a drag of many steps has come to rest', async () => {
    const { scope, writes } = page(null);
    const { store } = start(scope);
    for (let size = 50; size <= 90; size += 0.5) {
      store.set({ iconSize: size, cachedStill: null });
      await vi.advanceTimersByTimeAsync(16);
    }
    expect(writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(plateWriteDelayMs);
    expect(writes).toHaveLength(1);
    expect(decodeStoredPlate(writes[0]!).plate.iconSize).toBe(90);
  });

  it('writes nothing for the still, nor for the start record alone', async () => {
    const { scope, writes } = page(encodePlate(blue), { plate: { iconName: 'square' } });
    const { store } = start(scope);
    store.set({ cachedStill: {} as HTMLCanvasElement });
    await vi.advanceTimersByTimeAsync(plateWriteDelayMs * 2);
    expect(writes).toEqual([]);
  });

  // Command-line settings are for the start that was given them; what the user changes is
  // remembered, a command-line setting included once the user changes it.
  it.each([
    ['another field', { iconColor: '#ff0000' }, { ...blue, iconColor: '#ff0000' }],
    ['the field the start set', { iconName: 'ellipse' }, { ...blue, iconName: 'ellipse' }],
    ['everything, by resetting', plateOf(quilloraInitialState), plateOf(quilloraInitialState)],
  ] as const)('remembers what the user changes (%s), never a setting of the start record alone', async (_, change, remembered) => {
    const { scope, stored } = page(encodePlate(blue), { plate: { iconName: 'square', iconSize: 20 } });
    const { store } = start(scope);
    store.set({ ...change, cachedStill: null });
    await vi.advanceTimersByTimeAsync(plateWriteDelayMs);
    expect(decodeStoredPlate(stored()!)).toEqual({ plate: remembered, problems: [] });
    expect(plateOf(store.snapshot())).toMatchObject({ iconSize: 20, ...change });
  });

  it('writes a pending change at once when the page goes away', () => {
    const { scope, writes, hide } = page(null);
    const { store } = start(scope);
    store.set({ markersPattern: 'pattern3' });
    return Promise.resolve().then(() => {
      hide();
      expect(writes).toHaveLength(1);
      hide();
      expect(writes).toHaveLength(1);
    });
  });

  it('tells the console once when storage refuses, and keeps the screen', async () => {
    const { scope, refuse } = page(null);
    const { store, log } = start(scope);
    refuse.writes = true;
    for (const size of [20, 30]) {
      store.set({ iconSize: size });
      await vi.advanceTimersByTimeAsync(plateWriteDelayMs);
    }
    expect(store.snapshot().iconSize).toBe(30);
    expect(log).toHaveBeenCalledOnce();
    expect(log.mock.calls[0]![0]).toContain('QuotaExceededError');
  });
});
