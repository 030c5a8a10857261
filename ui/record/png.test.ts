import { describe, expect, it } from 'vitest';
import { bytesOfBase64, pngBase64Of } from './png';

const canvasGiving = (address: string) => ({ toDataURL: () => address });

describe('pngBase64Of', () => {
  it.each([
    ['a PNG', 'data:image/png;base64,iVBORw0KGgo=', 'iVBORw0KGgo='],
    // What a canvas without pixels gives.
    ['an empty address', 'data:,', null],
    ['another type than asked', 'data:image/jpeg;base64,/9j/', null],
    ['a PNG without data', 'data:image/png;base64,', null],
  ])('%s', (_, address, expected) => {
    expect(pngBase64Of(canvasGiving(address))).toBe(expected);
  });
});

describe('bytesOfBase64', () => {
  it('gives back every byte value', () => {
    const bytes = Uint8Array.from({ length: 256 }, (_, value) => value);
    expect(bytesOfBase64(Buffer.from(bytes).toString('base64'))).toEqual(bytes);
  });
});
