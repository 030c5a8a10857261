declare module 'virtual:ionicons-glyphs' {
  /** Address of the icon font, subset at build time to the glyphs below. */
  export const fontUrl: string;
  /** Code point of every glyph the interface names, by glyph name. */
  export const glyphCodes: Readonly<Record<string, number>>;
}
