import type { JSX } from 'preact';
import { fontUrl, glyphCodes } from 'virtual:ionicons-glyphs';

const fontFamily = 'Ionicons';

/** The @font-face rule for the icon font; every page carries it in its head. */
export const iconFontCss = `@font-face{font-family:${fontFamily};src:url(${fontUrl}) format("truetype")}`;
export const iconFontUrl: string = fontUrl;

/**
 * The character that draws a glyph, or "?" for a name the font does not have. The build
 * keeps only the glyphs whose names the code spells out in full as quoted strings.
 */
export function glyphChar(name: string): string {
  const code = Object.hasOwn(glyphCodes, name) ? glyphCodes[name] : undefined;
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
