import { describe, expect, it } from 'vitest';
import { blankNameFor, createDeviceStore, decodeDeviceRecord, decodeScreenChoice, readTypedName } from './deviceRecord';

const token = '3c'.repeat(32);

describe("the device's name", () => {
  it.each([
    ['', { name: '' }],
    ['  camera-a ', { name: 'camera-a' }],
    ['phone_2.b', { name: 'phone_2.b' }],
    ['x'.repeat(63), { name: 'x'.repeat(63) }],
    ['x'.repeat(64), { error: "1 to 63 letters, digits, '-', '_' or '.'" }],
    ['camera a', { error: "1 to 63 letters, digits, '-', '_' or '.'" }],
    ['kamera-ä', { error: "1 to 63 letters, digits, '-', '_' or '.'" }],
  ])('typed %j is %j', (text, read) => {
    expect(readTypedName(text)).toEqual(read);
  });

  it('left blank on a tablet asks for tablet-1; a phone leaves it to the hub', () => {
    expect([{ width: 390, height: 844 }, { width: 844, height: 390 }, { width: 820, height: 1180 }, { width: 1180, height: 820 }].map(blankNameFor)).toEqual(['', '', 'tablet-1', 'tablet-1']);
    expect(readTypedName(' ', 'tablet-1')).toEqual({ name: 'tablet-1' });
    expect(readTypedName('stage-left', 'tablet-1')).toEqual({ name: 'stage-left' });
  });
});

describe('what the device keeps', () => {
  it.each([
    ['a whole record', { token, name: 'phone-1', hub: 'http://h:9080', changedAway: true }, { token, name: 'phone-1', hub: 'http://h:9080', changedAway: true }],
    ['one without the flag', { token, name: 'phone-1', hub: 'http://h:9080' }, { token, name: 'phone-1', hub: 'http://h:9080', changedAway: false }],
    ['a short token', { token: '3c', name: 'phone-1', hub: 'h' }, null],
    ['a bad name', { token, name: 'a b', hub: 'h' }, null],
  ])('reads %s', (_, stored, read) => {
    expect(decodeDeviceRecord(JSON.stringify(stored))).toEqual(read);
  });

  it.each([null, '{', '[]', '"text"'])('reads nothing from %j', (text) => {
    expect(decodeDeviceRecord(text)).toBeNull();
    expect(decodeScreenChoice(text)).toBeNull();
  });

  it('reads the screen choice, with a model only for a model', () => {
    expect(decodeScreenChoice('{"mmSource": "model", "model": "Pixel 8"}')).toEqual({ mmSource: 'model', model: 'Pixel 8' });
    expect(decodeScreenChoice('{"mmSource": "ruler", "model": "Pixel 8"}')).toEqual({ mmSource: 'ruler', model: null });
    expect(decodeScreenChoice('{"mmSource": "guessed"}')).toBeNull();
  });

  it('keeps the name after forgetting the token, and says once when storage refuses', () => {
    const lines: string[] = [];
    const items = new Map<string, string>();
    let refuse = false;
    const store = createDeviceStore(
      {
        getItem: (k) => items.get(k) ?? null,
        setItem: (k, v) => {
          if (refuse) throw new Error('QuotaExceededError');
          items.set(k, v);
        },
        removeItem: (k) => void items.delete(k),
      },
      (line) => lines.push(line),
    );
    store.keep({ token, name: 'camera-a', hub: 'http://h:9080', changedAway: false });
    expect(store.lastName()).toBe('camera-a');
    store.forget();
    expect(store.record()).toBeNull();
    expect(store.lastName()).toBe('camera-a');
    refuse = true;
    store.keepScreen({ mmSource: 'unknown', model: null });
    expect(lines).toEqual(["quillora: the device's screen size could not be kept: Error: QuotaExceededError"]);
    expect(lines.join()).not.toContain(token);
  });
});
