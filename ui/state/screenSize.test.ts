import { describe, expect, it } from 'vitest';
import { browserScreen, createScreenSizes, decodeMeasured, encodeMeasured, hostScreen, screensStorageKey } from './screenSize';
import { startRecordGlobal } from './startup';

const monitor = (fields: Record<string, unknown>) => ({
  [startRecordGlobal]: {
    monitor: { name: 'U2720Q', manufacturer: 'DEL', width: 1920, height: 1080, scale: 2, widthMm: 597, heightMm: 336, plausible: true, ...fields },
  },
});

/** A web storage of one page, optionally refusing writes. */
function memoryStorage(refuse = false): Storage {
  const items = new Map<string, string>();
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => {
      if (refuse) throw new Error('QuotaExceededError');
      items.set(key, value);
    },
  } as Storage;
}

describe('the screen a page is on', () => {
  it('takes the host monitor in device pixels, and its millimetres only when plausible', () => {
    expect(hostScreen(monitor({}))).toEqual({ key: 'DEL|U2720Q|3840x2160', pixels: { width: 3840, height: 2160 }, reported: 597 / 3840 });
    expect(hostScreen(monitor({ plausible: false, widthMm: 160 }))?.reported).toBeNull();
    for (const bad of [{ width: 0 }, { scale: 'two' }, { height: -1 }]) expect(hostScreen(monitor(bad))).toBeNull();
    expect(hostScreen({})).toBeNull();
  });

  it('keeps a turned phone the same screen', () => {
    expect(browserScreen({ width: 390, height: 844 }, 3).key).toBe(browserScreen({ width: 844, height: 390 }, 3).key);
  });

  it('reads back only believable measurements of its own record', () => {
    expect(decodeMeasured(encodeMeasured({ a: 0.25, b: 0.0001, c: -1 }))).toEqual({ a: 0.25 });
    for (const foreign of ['{', '[]', '{"kind":"other","version":1,"screens":{"a":0.25}}', '{"kind":"quillora-screens","version":9,"screens":{}}']) {
      expect(decodeMeasured(foreign)).toEqual({});
    }
  });
});

describe('measuring a screen', () => {
  it('wins over the report, is remembered for that screen, and refuses densities no screen has', () => {
    const localStorage = memoryStorage();
    const scope = { ...monitor({}), localStorage };
    const sizes = createScreenSizes(scope);
    expect(sizes.current()).toMatchObject({ mmPerDevicePx: 597 / 3840, source: 'reported' });
    const seen: number[] = [];
    sizes.subscribe((size) => seen.push(size.mmPerDevicePx!));
    expect(sizes.measure(0.16)).toBe(true);
    expect(sizes.measure(10)).toBe(false);
    expect(seen).toEqual([0.16]);
    expect(createScreenSizes(scope).current()).toMatchObject({ mmPerDevicePx: 0.16, source: 'measured' });
    // Another monitor does not take this one's measurement.
    expect(createScreenSizes({ ...monitor({ name: 'Other', plausible: false }), localStorage }).current()).toMatchObject({ mmPerDevicePx: null, source: null });
    expect(JSON.parse(localStorage.getItem(screensStorageKey)!).screens).toEqual({ 'DEL|U2720Q|3840x2160': 0.16 });
  });

  it('keeps a measurement for the page when storage refuses it, saying so on the console', () => {
    const lines: string[] = [];
    const sizes = createScreenSizes({ screen: { width: 390, height: 844 }, devicePixelRatio: 3, localStorage: memoryStorage(true) }, (line) => lines.push(line));
    expect(sizes.current().source).toBeNull();
    expect(sizes.measure(0.05)).toBe(true);
    expect(sizes.current()).toMatchObject({ mmPerDevicePx: 0.05, source: 'measured' });
    expect(lines).toEqual([expect.stringMatching(/^quillora: the screen's size could not be remembered/)]);
  });
});
