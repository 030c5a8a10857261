import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { fontUrl, glyphCodes } from 'virtual:ionicons-glyphs';
import { glyphsUsedIn } from '../build/iconFont';
import { fontCharacterMap, ioniconsCharacterMap } from '../../e2e/harness/fontGlyphs';
import { glyphChar } from './Icon';

const font = ioniconsCharacterMap();

it.each(['add', 'close', 'ellipse', 'square', 'lock-closed', 'lock-open', 'options', 'expand', 'contract', 'information-circle', 'swap-vertical', 'arrow-up'])(
  '"%s" is drawn by its code point in the font',
  (name) => {
    expect(font.get(glyphChar(name).codePointAt(0)!)).toBe(name);
  },
);

it.each(['', 'no-such-glyph', 'Add', 'add*', 'constructor', 'toString', 'logo-github'])('"%s" is not in the font and draws "?"', (name) => {
  expect(glyphChar(name)).toBe('?');
});

it('ships a font that draws every glyph the code names, and nothing else', () => {
  const shipped = fontCharacterMap(readFileSync(join(import.meta.dirname, '../..', fontUrl)));
  expect(Object.keys(glyphCodes).length).toBeGreaterThan(10);
  expect(Object.fromEntries([...shipped].map(([code, name]) => [name, code]))).toEqual(glyphCodes);
});

it('keeps exactly the glyph names the code quotes in full', () => {
  const map = Object.fromEntries([...font].map(([code, name]) => [name, code]));
  const sources = [
    `<Icon name="lock-closed" /> const a = 'add'; const t = \`expand\`;`,
    `const label = 'Close it'; const path = './options'; const part = 'lock-' + 'x'; "add"; 'constructor'`,
  ];
  expect(glyphsUsedIn(sources, map)).toEqual(['add', 'expand', 'lock-closed']);
});
