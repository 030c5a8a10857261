import { createRequire } from 'node:module';
import { expect, it } from 'vitest';
import { glyphChar } from './Icon';

const map = createRequire(import.meta.url)('react-native-vector-icons/glyphmaps/Ionicons.json') as Record<string, number>;

it.each(['add', 'close', 'ellipse', 'square', 'lock-closed', 'lock-open', 'options', 'options-outline', 'expand', 'contract', 'information-circle'])(
  '"%s" is drawn by its code point in the font',
  (name) => {
    expect(glyphChar(name)).toBe(String.fromCodePoint(map[name]));
  },
);

it.each(['', 'no-such-glyph', 'Add', 'add*', 'constructor'])('"%s" is not a glyph and draws "?"', (name) => {
  expect(glyphChar(name)).toBe('?');
});
