import { colourSyntax, keyBrightness } from './values';

/** One colour as 8-bit channels, 0..255. */
export interface Rgb {
  r: number;
  g: number;
  b: number;
}

/** The table's one colour syntax, also written into the page's start gate, which runs before any module. */
export const hexColourSyntax = new RegExp(colourSyntax);

/** "#rgb" or "#rrggbb", either letter case, to channels; null for anything else. */
export function parseHexColour(text: string): Rgb | null {
  const match = hexColourSyntax.exec(text);
  if (!match) return null;
  let digits = match[1]!;
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join('');
  const n = Number.parseInt(digits, 16);
  return { r: (n >> 16) & 255, g: (n >> 8) & 255, b: n & 255 };
}

const channelHex = (c: number): string => Math.round(Math.min(255, Math.max(0, c))).toString(16).padStart(2, '0');

/** "#" and six lower-case hex digits, each channel rounded to the nearest integer. */
export function rgbToHex({ r, g, b }: Rgb): string {
  return `#${channelHex(r)}${channelHex(g)}${channelHex(b)}`;
}

/** The sRGB transfer function undone: an 8-bit channel to linear light, 0..1. */
export function srgbToLinear(channel: number): number {
  const c = channel / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

/** Linear light, 0..1, to an 8-bit sRGB channel as a real number (not rounded). */
export function linearToSrgb(light: number): number {
  const l = Math.min(1, Math.max(0, light));
  const c = l <= 0.0031308 ? l * 12.92 : 1.055 * l ** (1 / 2.4) - 0.055;
  return c * 255;
}

/** Key brightness runs from 0 down to −3 stops in thirds of a stop. */
export const keyStopsMin: number = keyBrightness.min;
export const keyStopsPerStop: number = keyBrightness.stepsPerUnit;

/** The allowed brightness nearest to a number of stops: a whole third, within 0..−3, never −0. */
export function snapKeyStops(stops: number): number {
  const thirds = Math.round(Math.min(0, Math.max(keyStopsMin, stops)) * keyStopsPerStop);
  return thirds === 0 ? 0 : thirds / keyStopsPerStop;
}

/**
 * Dims a colour by a number of stops in linear light: each channel to linear, times
 * 2^stops, back to sRGB and rounded to the nearest 8-bit value.
 */
export function dimByStops(rgb: Rgb, stops: number): Rgb {
  const gain = 2 ** stops;
  const dim = (c: number) => Math.round(linearToSrgb(srgbToLinear(c) * gain));
  return { r: dim(rgb.r), g: dim(rgb.g), b: dim(rgb.b) };
}

/**
 * The colour the key actually shows: the base colour dimmed by the key brightness. At 0
 * stops the base is shown exactly as written; text that is not a hex colour is passed on.
 */
export function shownKeyColour(backgroundColor: string, keyBrightness: number): string {
  if (keyBrightness === 0) return backgroundColor;
  const rgb = parseHexColour(backgroundColor);
  return rgb ? rgbToHex(dimByStops(rgb, keyBrightness)) : backgroundColor;
}

const thirdsText = ['', '⅓', '⅔'];

/** "0", "−⅓", "−1", "−1⅔", … "−3": the brightness as the control shows it (with a real minus sign). */
export function formatKeyStops(stops: number): string {
  const thirds = Math.round(-stops * keyStopsPerStop);
  if (thirds === 0) return '0';
  const whole = Math.floor(thirds / keyStopsPerStop);
  return `−${whole === 0 ? '' : whole}${thirdsText[thirds % keyStopsPerStop]}`;
}
