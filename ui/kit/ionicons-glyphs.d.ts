declare module 'virtual:ionicons-glyphs' {
  /** Code point of the first glyph; the rest follow one by one in sorted name order. */
  export const firstCode: number;
  /** The glyph names, space-separated, "X*" standing for X, X-outline and X-sharp. */
  export const glyphTokens: string;
}
