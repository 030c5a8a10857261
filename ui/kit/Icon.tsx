import type { JSX } from 'preact';
import fontUrl from 'react-native-vector-icons/Fonts/Ionicons.ttf?url';
import { firstCode, glyphTokens } from 'virtual:ionicons-glyphs';
import { expandGlyphNames } from './glyphNames';

const fontFamily = 'Ionicons';

/** The @font-face rule for the icon font; every page carries it in its head. */
export const iconFontCss = `@font-face{font-family:${fontFamily};src:url(${fontUrl}) format("truetype")}`;
export const iconFontUrl: string = fontUrl;

let codes: Map<string, number> | null = null;

/** The character that draws a glyph, or "?" for a name the font does not have. */
export function glyphChar(name: string): string {
  if (!codes) codes = new Map(expandGlyphNames(glyphTokens).map((glyph, i) => [glyph, firstCode + i]));
  const code = codes.get(name);
  return code === undefined ? '?' : String.fromCodePoint(code);
}

export interface IconProps {
  name: string;
  /** Font size in logical pixels. */
  size?: number;
  color?: string;
  style?: JSX.CSSProperties;
}

/** One Ionicons glyph as a character of the icon font. */
export function Icon({ name, size = 12, color = '#000', style }: IconProps) {
  return (
    <span
      aria-hidden="true"
      style={{
        fontFamily,
        fontSize: `${size}px`,
        color,
        fontWeight: 'normal',
        fontStyle: 'normal',
        userSelect: 'none',
        ...style,
      }}
    >
      {glyphChar(name)}
    </span>
  );
}
