/**
 * The plate values the interface and the host both know, written once. The host's copy
 * (`quillora::values` in the generated `plate_values.hpp`) is made from this file at build
 * time by ui/build/valuesHeader.mjs, so the two cannot drift. Plain data only: no imports,
 * and every export a number, a text, a list or a record of those (null: no text).
 */

const keyGreen = '#009933';

/**
 * The named key colours, in the order the options panel and the command line offer them. Every
 * colour is spelt "#rrggbb" in lower case, as the colour picker writes it and the host reads
 * any colour back.
 */
export const palette = Object.freeze([
  { name: 'green', colour: keyGreen },
  { name: 'blue', colour: '#0047bb' },
  { name: 'black', colour: '#000000' },
  { name: 'grey', colour: '#2e2e2e' },
  { name: 'white', colour: '#ffffff' },
  { name: 'red', colour: '#ff0000' },
] as const);

/** The marker glyphs, in button order; each id is a value of `iconName`. */
export const markerTypes = Object.freeze(['add', 'close', 'ellipse', 'square', 'round', 'tag'] as const);

/** The marker layouts by `markersPattern` id; "none" is the plate without markers. */
export const layouts = Object.freeze(['pattern1', 'pattern2', 'pattern3', 'pattern4', 'pattern5', 'none'] as const);

/** Endless scrolling: off, or the direction the markers move in. */
export const scrollModes = Object.freeze(['vertical', 'horizontal', 'none'] as const);

/** The direction endless scrolling moves the markers in. */
export type ScrollAxis = Exclude<(typeof scrollModes)[number], 'none'>;

/** The calibration charts the background can show in place of the key, by `backgroundPattern` id. */
export const charts = Object.freeze(['checkerboard', 'grid', 'stmap'] as const);

/** The marker size range in logical pixels. */
export const markerSize = Object.freeze({ min: 10, max: 100 } as const);

/** Key brightness runs from 0 down to `min` stops in steps of 1 / `stepsPerStop` of a stop. */
export const keyBrightness = Object.freeze({ min: -3, stepsPerStop: 3 } as const);

/** What the plate shows when nothing else is asked for or remembered. */
export const defaultPlate = Object.freeze({
  iconName: 'add',
  backgroundColor: keyGreen,
  keyBrightness: 0,
  backgroundPattern: null,
  iconColor: '#000000',
  iconSize: 50,
  markersPattern: 'pattern1',
  infiniteScroll: false,
  infiniteScrollHorizontal: false,
} as const);

/**
 * Densities a real screen can have, in device pixels per inch: from large 1080p televisions
 * (a 100-inch one has 22) to the densest phone panels (about 800). A monitor's reported size
 * or a measurement outside them cannot be believed.
 */
export const screenPixelsPerInch = Object.freeze({ min: 20, max: 900 } as const);
