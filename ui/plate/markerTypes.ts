import { markerSize, markerTypes } from './values';

/** The marker glyphs the options panel offers, in button order; each id is a value of `iconName`. */
export { markerTypes };

export type MarkerType = (typeof markerTypes)[number];

/** The marker size range, in logical pixels, of the size slider and of a remembered size. */
export const markerSizeMin: number = markerSize.min;
export const markerSizeMax: number = markerSize.max;
