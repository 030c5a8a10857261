import { createRequire } from 'node:module';
import { expect, it } from 'vitest';
import { encodeGlyphMap } from '../../vite.config';
import { ioniconsCharacterMap } from './fontGlyphs.testing';
import { expandGlyphNames } from './glyphNames';

const map = createRequire(import.meta.url)('react-native-vector-icons/glyphmaps/Ionicons.json') as Record<string, number>;

it('gives every code point of the font a name that draws its glyph', () => {
  const { first, tokens } = encodeGlyphMap(map);
  const decoded = expandGlyphNames(tokens).map((name, i) => [name, first + i] as const);
  const font = ioniconsCharacterMap();
  expect(decoded.map(([, code]) => code)).toEqual([...font.keys()].sort((a, b) => a - b));
  // A name draws the font's glyph of that name; an "-outline" or "-sharp" name that has no
  // drawing of its own draws the plain one.
  const wrong = decoded.filter(([name, code]) => font.get(code) !== name && font.get(code) !== name.replace(/-(outline|sharp)$/, ''));
  expect(wrong).toEqual([]);
  expect(decoded.filter(([name, code]) => font.get(code) !== name)).toHaveLength(54);
  // The marker glyphs, written out as a check on the font reader itself.
  expect(['add', 'close', 'ellipse', 'square'].map((name) => decoded.find(([n]) => n === name)?.[1])).toEqual([
    0xea04, 0xeb4b, 0xebcc, 0xee93,
  ]);
});

it.each([
  ['a gap in the codes', { a: 1, b: 3 }],
  ['names out of order', { b: 1, a: 2 }],
  ['an empty map', {}],
])('refuses %s', (_, bad) => {
  expect(() => encodeGlyphMap(bad)).toThrow();
});
