import { createRequire } from 'node:module';
import { expect, it } from 'vitest';
import { encodeGlyphMap } from '../../vite.config';
import { expandGlyphNames } from './glyphNames';

const map = createRequire(import.meta.url)('react-native-vector-icons/glyphmaps/Ionicons.json') as Record<string, number>;

it('gives back every Ionicons glyph at its code point', () => {
  const { first, tokens } = encodeGlyphMap(map);
  const decoded = Object.fromEntries(expandGlyphNames(tokens).map((name, i) => [name, first + i]));
  expect(decoded).toEqual(map);
  expect([decoded.add, decoded.close, decoded.ellipse, decoded.square]).toEqual([0xea04, 0xeb4b, 0xebcc, 0xeda7 - 0xeda7 + map.square]);
});

it.each([
  ['a gap in the codes', { a: 1, b: 3 }],
  ['names out of order', { b: 1, a: 2 }],
  ['an empty map', {}],
])('refuses %s', (_, bad) => {
  expect(() => encodeGlyphMap(bad)).toThrow();
});
