import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

/**
 * For tests: the name of the glyph that each code point draws in a TrueType font, read from
 * the font's own Unicode character map (cmap format 4) and glyph names (post format 2), so
 * that what a test expects comes from the font the page draws with, not from our copy of it.
 */
export function fontCharacterMap(font: Buffer): Map<number, string> {
  const tables = new Map<string, number>();
  for (let i = 0; i < font.readUInt16BE(4); i += 1) {
    const record = 12 + 16 * i;
    tables.set(font.toString('latin1', record, record + 4), font.readUInt32BE(record + 8));
  }
  const cmap = tables.get('cmap');
  const post = tables.get('post');
  if (cmap === undefined || post === undefined) throw new Error('the font has no cmap or post table');

  // Glyph names: post format 2.0 lists an index per glyph into the standard Macintosh names
  // (below 258, none of them an icon) or into the Pascal strings that follow.
  if (font.readUInt32BE(post) !== 0x00020000) throw new Error('the font has no glyph names');
  const glyphCount = font.readUInt16BE(post + 32);
  const strings: string[] = [];
  for (let at = post + 34 + 2 * glyphCount; strings.length < glyphCount && at < font.length; ) {
    const length = font[at]!;
    strings.push(font.toString('latin1', at + 1, at + 1 + length));
    at += 1 + length;
  }
  const glyphName = (glyph: number) => {
    const index = font.readUInt16BE(post + 34 + 2 * glyph);
    return index < 258 ? undefined : strings[index - 258];
  };

  // The Windows Unicode BMP subtable (platform 3, encoding 1), format 4.
  let subtable: number | undefined;
  for (let i = 0; i < font.readUInt16BE(cmap + 2); i += 1) {
    const record = cmap + 4 + 8 * i;
    if (font.readUInt16BE(record) === 3 && font.readUInt16BE(record + 2) === 1) subtable = cmap + font.readUInt32BE(record + 4);
  }
  if (subtable === undefined || font.readUInt16BE(subtable) !== 4) throw new Error('the font has no format 4 Unicode map');
  const segments = font.readUInt16BE(subtable + 6) / 2;
  const ends = subtable + 14;
  const starts = ends + 2 * segments + 2;
  const deltas = starts + 2 * segments;
  const rangeOffsets = deltas + 2 * segments;
  const codes = new Map<number, string>();
  for (let s = 0; s < segments; s += 1) {
    const [start, end] = [font.readUInt16BE(starts + 2 * s), font.readUInt16BE(ends + 2 * s)];
    const delta = font.readInt16BE(deltas + 2 * s);
    const rangeOffset = font.readUInt16BE(rangeOffsets + 2 * s);
    for (let code = start; code <= end && code !== 0xffff; code += 1) {
      let glyph = code;
      if (rangeOffset !== 0) {
        glyph = font.readUInt16BE(rangeOffsets + 2 * s + rangeOffset + 2 * (code - start));
        if (glyph === 0) continue;
      }
      const name = glyphName((glyph + delta) & 0xffff);
      if (name !== undefined) codes.set(code, name);
    }
  }
  return codes;
}

/** The character map of the icon font the interface ships. */
export function ioniconsCharacterMap(): Map<number, string> {
  const file = createRequire(import.meta.url).resolve('react-native-vector-icons/Fonts/Ionicons.ttf');
  return fontCharacterMap(readFileSync(file));
}
