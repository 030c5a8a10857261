import { describe, expect, it } from 'vitest';
import {
  dimByStops, formatKeyStops, linearToSrgb, parseHexColour, rgbToHex, shownKeyColour, snapKeyStops, srgbToLinear,
} from './keyColour';

describe('sRGB and linear light', () => {
  it('takes every 8-bit value to linear and back to itself', () => {
    for (let c = 0; c <= 255; c += 1) expect(Math.round(linearToSrgb(srgbToLinear(c)))).toBe(c);
  });

  it.each([
    [0, 0],
    [10, 0.003035],
    [11, 0.003347],
    [128, 0.215861],
    [255, 1],
  ])('channel %i is %f in linear light', (channel, light) => {
    expect(srgbToLinear(channel)).toBeCloseTo(light, 6);
  });

  it('clamps light outside 0..1', () => {
    expect(linearToSrgb(-0.5)).toBe(0);
    expect(linearToSrgb(2)).toBeCloseTo(255, 9);
  });
});

describe('key brightness in stops', () => {
  // Worked out independently, in Python, from the same definition.
  const table: [string, string[]][] = [
    ['#009933', ['#009933', '#008a2d', '#007c28', '#006f23', '#00641e', '#00591a', '#005016', '#004713', '#003f10', '#00380d']],
    ['#0047bb', ['#0047bb', '#003fa9', '#003898', '#003289', '#002c7b', '#00276e', '#002263', '#001d58', '#00194f', '#001646']],
  ];
  it.each(table)('%s from 0 to −3 stops in thirds', (base, dimmed) => {
    const rgb = parseHexColour(base)!;
    expect(Array.from({ length: 10 }, (_, third) => rgbToHex(dimByStops(rgb, -third / 3)))).toEqual(dimmed);
  });

  it('one stop halves the light of every channel', () => {
    const dim = dimByStops({ r: 255, g: 128, b: 0 }, -1);
    expect(srgbToLinear(dim.r)).toBeCloseTo(0.5, 2);
    expect(srgbToLinear(dim.g)).toBeCloseTo(srgbToLinear(128) / 2, 2);
  });

  it.each([
    ['#0047BB', 0, '#0047BB'],
    ['#0047BB', -1, '#003289'],
    ['#04b', -1, shownKeyColour('#0044bb', -1)],
    ['green', -1, 'green'],
  ])('the screen shows %s at %f stops as %s', (base, stops, shown) => {
    expect(shownKeyColour(base, stops)).toBe(shown);
  });

  it.each([
    [0, '0'],
    [-1 / 3, '−⅓'],
    [-2 / 3, '−⅔'],
    [-1, '−1'],
    [-4 / 3, '−1⅓'],
    [-5 / 3, '−1⅔'],
    [-3, '−3'],
  ])('%f stops reads "%s"', (stops, text) => {
    expect(formatKeyStops(stops)).toBe(text);
  });

  it.each([
    [-0, 0],
    [0.4, 0],
    [-0.3, -1 / 3],
    [-7, -3],
    [-1.0000001, -1],
  ])('%f snaps to %f stops', (stops, snapped) => {
    expect(Object.is(snapKeyStops(stops), snapped)).toBe(true);
  });
});

describe('hex colour text', () => {
  it.each([
    ['#0047bb', { r: 0, g: 0x47, b: 0xbb }],
    ['#0047BB', { r: 0, g: 0x47, b: 0xbb }],
    ['#04b', { r: 0, g: 0x44, b: 0xbb }],
    ['#FFF', { r: 255, g: 255, b: 255 }],
  ])('%s reads as %o', (text, rgb) => {
    expect(parseHexColour(text)).toEqual(rgb);
  });

  it.each(['0047bb', '#0047b', '#0047bbff', '#ggg', 'green', '', ' #0047bb', '#0047bb '])('"%s" is not a hex colour', (text) => {
    expect(parseHexColour(text)).toBeNull();
  });
});
