import { describe, expect, it } from 'vitest';
import {
  contrastRatio, hexToHsv, hsvToHex, hueSatToWheelPoint, nextContrast, parseHex, wheelPointToHueSat,
} from './colour';

describe('colour conversions', () => {
  it.each([
    [{ h: 0, s: 100, v: 100 }, '#ff0000'],
    [{ h: 0, s: 0, v: 100 }, '#ffffff'],
    [{ h: 120, s: 100, v: 60 }, '#009900'],
    [{ h: 240, s: 50, v: 50 }, '#404080'],
    [{ h: 359.9, s: 100, v: 100 }, '#ff0000'],
    [{ h: 30, s: 100, v: 100 }, '#ff8000'],
    [{ h: 0, s: 0, v: 0 }, '#000000'],
  ])('%o → %s', (hsv, hex) => {
    expect(hsvToHex(hsv)).toBe(hex);
  });

  it.each(['#009933', '#0047bb', '#2e2e2e', '#ffffff', '#000000', '#aceb1e', '#123456', '#fedcba'])(
    '%s survives a round trip through HSV',
    (hex) => {
      expect(hsvToHex(hexToHsv(hex))).toBe(hex);
    },
  );

  it('reads short and upper-case hex, and falls back to white for anything else', () => {
    expect(parseHex('#0047BB')).toEqual({ r: 0, g: 0x47, b: 0xbb });
    expect(hsvToHex(hexToHsv('#000'))).toBe('#000000');
    for (const bad of ['red', '#12345', '', '#ggg']) expect(hexToHsv(bad)).toEqual({ h: 0, s: 0, v: 100 });
  });
});

describe('colour wheel geometry', () => {
  it.each([
    [-100, 0, 0, 100],
    [0, -100, 90, 100],
    [100, 0, 180, 100],
    [0, 50, 270, 50],
    [0, 0, 0, 0],
    [-300, 0, 0, 100],
  ])('point (%d, %d) on a 100 radius → hue %d, saturation %d', (dx, dy, h, s) => {
    const hs = wheelPointToHueSat(dx, dy, 100);
    expect(hs.h).toBeCloseTo(h, 9);
    expect(hs.s).toBeCloseTo(s, 9);
  });

  it('places a hue and saturation back at its point', () => {
    const p = hueSatToWheelPoint(135, 40, 200);
    const hs = wheelPointToHueSat(p.x, p.y, 200);
    expect(hs.h).toBeCloseTo(135, 9);
    expect(hs.s).toBeCloseTo(40, 9);
  });
});

describe('thumb contrast', () => {
  const rgb = (hex: string) => parseHex(hex)!;

  it('computes the accessibility contrast ratio', () => {
    expect(contrastRatio(rgb('#ffffff'), rgb('#000000'))).toBeCloseTo(21, 6);
    expect(contrastRatio(rgb('#777777'), rgb('#ffffff'))).toBeCloseTo(4.48, 2);
  });

  it.each<['white' | 'black', string, 'white' | 'black']>([
    ['white', '#000000', 'white'],
    ['white', '#ffff00', 'black'],
    ['white', '#767676', 'white'],
    ['white', '#777777', 'black'],
    ['black', '#ffff00', 'black'],
    ['black', '#0000ff', 'white'],
  ])('%s on %s → %s', (current, reference, next) => {
    expect(nextContrast(current, rgb(reference))).toBe(next);
  });
});
