import { expect, it } from 'vitest';
import { ioniconsCharacterMap } from './fontGlyphs.testing';
import { glyphChar } from './Icon';

const font = ioniconsCharacterMap();

it.each(['add', 'close', 'ellipse', 'square', 'lock-closed', 'lock-open', 'options', 'options-outline', 'expand', 'contract', 'information-circle'])(
  '"%s" is drawn by its code point in the font',
  (name) => {
    expect(font.get(glyphChar(name).codePointAt(0)!)).toBe(name);
  },
);

it.each(['', 'no-such-glyph', 'Add', 'add*', 'constructor'])('"%s" is not a glyph and draws "?"', (name) => {
  expect(glyphChar(name)).toBe('?');
});
