/**
 * The plate values the interface and the host both know, written once. The host's copy
 * (`quillora::values` in the generated `plate_values.hpp`) is made from this file at build
 * time by ui/build/valuesHeader.mjs, with the plate's record and commands from `plateSettings`
 * (`plate_settings.hpp`), so the two cannot drift. Plain data only: no imports, and every
 * export a number, a text, a list or a record of those (null: no text).
 */

/** The key green: the default background, and what the window shows before the page paints. */
export const keyGreen = '#009933';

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

/**
 * A number setting's limits: from `min` to `max` in whole steps of 1 / `stepsPerUnit` (0: any
 * fraction); `unit` names what it counts in usage texts (empty: nothing to say).
 */
export const markerSize = Object.freeze({ min: 10, max: 100, stepsPerUnit: 0, unit: '' } as const);

/** Key brightness dims the key from 0 down to `min` stops, in thirds of a stop. */
export const keyBrightness = Object.freeze({ min: -3, max: 0, stepsPerUnit: 3, unit: 'stops' } as const);

/**
 * How far the outermost markers may stand from the screen's edges: up to a quarter of its
 * shorter side, or 100 mm (which is held to the same quarter), in tenths.
 */
export const markerInset = Object.freeze({ percentMax: 25, mmMax: 100, stepsPerUnit: 10 } as const);

/** "#rgb" or "#rrggbb" in either letter case: the one colour syntax beside the palette's names. */
export const colourSyntax = '^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$';

/**
 * The plate's settings, one row each, in the order they apply when several come at once (the
 * background first: it sets the key at full brightness and without a chart). A row gives
 * - `field`: the name the page's store, its remembered record, the start record and the shot
 *   log give the setting; a choice the page keeps as one flag per choice names each flag,
 *   and a choice without one ("none") is every flag off;
 * - `command`: its name in OSC, HTTP and the test pipe; `option`, `placeholder` and `help`:
 *   its command-line option and that option's --help line;
 * - `value`: "colour", a number's limits, the ids it is one of, or a distance's limits
 *   (`percentMax`, `mmMax`: a percentage of the screen's shorter side or millimetres, "5%" or
 *   "12mm" in a record; its default is none) (`orNone`: or none, null in a record and "none"
 *   as text);
 * - `default`: what the plate shows when nothing else is asked for or remembered;
 * - `remembered`: whether the next start brings back what the user set.
 * The host's plate record, commands, parsers and state, the command line's options and the
 * page's plate type and checks are all made from these rows.
 */
export const plateSettings = Object.freeze([
  {
    field: 'backgroundColor',
    command: 'background',
    option: '--background',
    placeholder: 'COLOUR',
    help: 'background colour, at full brightness and without a chart',
    value: 'colour',
    default: keyGreen,
    remembered: true,
  },
  {
    field: 'keyBrightness',
    command: 'key-brightness',
    option: '--key-brightness',
    placeholder: 'STOPS',
    help: 'dim the background colour',
    value: keyBrightness,
    default: 0,
    remembered: true,
  },
  {
    field: 'backgroundPattern',
    command: 'chart',
    option: '--chart',
    placeholder: 'NAME',
    help: 'a calibration chart in place of the background colour',
    value: charts,
    orNone: true,
    default: null,
    remembered: true,
  },
  {
    field: 'iconColor',
    command: 'marker-colour',
    option: '--marker-colour',
    placeholder: 'COLOUR',
    help: 'colour of the markers drawn from the icon font',
    value: 'colour',
    default: '#000000',
    remembered: true,
  },
  {
    field: 'iconName',
    command: 'marker-type',
    option: '--glyph',
    placeholder: 'NAME',
    help: 'marker glyph',
    value: markerTypes,
    default: 'add',
    remembered: true,
  },
  {
    field: 'iconSize',
    command: 'marker-size',
    option: '--size',
    placeholder: 'SIZE',
    help: 'marker size',
    value: markerSize,
    default: 50,
    remembered: true,
  },
  {
    field: 'markersPattern',
    command: 'layout',
    option: '--layout',
    placeholder: 'NAME',
    help: 'marker layout',
    value: layouts,
    default: 'pattern1',
    remembered: true,
  },
  {
    field: 'markerInset',
    command: 'marker-inset',
    option: '--marker-inset',
    placeholder: 'DISTANCE',
    help: "the outermost markers' distance from the screen's edges",
    value: markerInset,
    orNone: true,
    default: null,
    remembered: true,
  },
  {
    field: { vertical: 'infiniteScroll', horizontal: 'infiniteScrollHorizontal' },
    command: 'scroll',
    option: '--scroll',
    placeholder: 'DIRECTION',
    help: 'endless scrolling of the markers',
    value: scrollModes,
    default: 'none',
    remembered: true,
  },
] as const);

/**
 * The commands that are not plate settings, after those in the command table: fullscreen and
 * the lock take a flag (on the command line, a switch that turns them on); reset takes nothing
 * and brings every setting back to its default.
 */
export const screenCommands = Object.freeze([
  { command: 'fullscreen', option: '--fullscreen', help: 'start fullscreen', value: 'flag' },
  { command: 'lock', option: '--lock', help: 'start with the screen locked (and fullscreen)', value: 'flag' },
  { command: 'reset', option: null, help: null, value: 'none' },
] as const);

/**
 * Densities a real screen can have, in device pixels per inch: from large 1080p televisions
 * (a 100-inch one has 22) to the densest phone panels (about 800). A monitor's reported size
 * or a measurement outside them cannot be believed.
 */
export const screenPixelsPerInch = Object.freeze({ min: 20, max: 900 } as const);

/**
 * What a hub takes from its joined devices: each socket message in bytes (a still's may be
 * longer, up to `stillMessageBytes`), a still's PNG in bytes once decoded, and how many devices
 * it keeps.
 */
export const deviceLimits = Object.freeze({
  messageBytes: 256 * 1024,
  stillMessageBytes: 24 * 1024 * 1024,
  stillBytes: 16 * 1024 * 1024,
  devices: 64,
} as const);
