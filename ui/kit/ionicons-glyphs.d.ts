declare module 'virtual:ionicons-glyphs' {
  /** Code point of the first glyph; the rest follow one by one in name order. */
  export const firstCode: number;
  /** Every glyph name of the Ionicons font, in code-point order, separated by single spaces. */
  export const glyphNames: string;
}
