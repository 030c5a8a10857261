import { testPlates } from './plates';

/** The test plates the background layer can draw in place of the plain key colour, by the id held in `backgroundPattern`. */
export const backgroundPatterns: readonly string[] = Object.freeze(testPlates.map((plate) => plate.id));
