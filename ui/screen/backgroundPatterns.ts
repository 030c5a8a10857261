/**
 * The test plates the background layer can draw in place of the plain key colour, by the
 * id held in `backgroundPattern`. None is drawn yet, so only null is a valid pattern.
 */
export const backgroundPatterns: readonly string[] = Object.freeze([]);
