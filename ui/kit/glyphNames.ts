/** All glyph names, in code-point order, from the compact list the build embeds. */
export function expandGlyphNames(tokens: string): string[] {
  return tokens
    .split(' ')
    .flatMap((token) => {
      if (!token.endsWith('*')) return [token];
      const name = token.slice(0, -1);
      return [name, `${name}-outline`, `${name}-sharp`];
    })
    .sort();
}
