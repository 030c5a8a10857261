/** The marker glyphs the options panel offers, in button order; each id is a value of `iconName`. */
export const markerTypes = Object.freeze(['add', 'close', 'ellipse', 'square', 'round', 'tag'] as const);

export type MarkerType = (typeof markerTypes)[number];

/** The marker size range, in logical pixels, of the size slider and of a remembered size. */
export const markerSizeMin = 10;
export const markerSizeMax = 100;
