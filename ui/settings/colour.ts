import { parseHexColour, rgbToHex, type Rgb } from '../plate/keyColour';

export { rgbToHex, type Rgb };

/** A colour inside the picker: hue 0..360, saturation and brightness 0..100. */
export interface Hsv {
  h: number;
  s: number;
  v: number;
}

/** A typed hex colour: "#rgb" or "#rrggbb", the number sign optional, spaces around ignored; null for anything else. */
export function parseHex(text: string): Rgb | null {
  const trimmed = text.trim();
  return parseHexColour(trimmed.startsWith('#') ? trimmed : `#${trimmed}`);
}

/** Standard RGB to HSV. */
export function rgbToHsv({ r, g, b }: Rgb): Hsv {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const delta = max - min;
  let h = 0;
  if (delta > 0) {
    if (max === r) h = ((g - b) / delta) % 6;
    else if (max === g) h = (b - r) / delta + 2;
    else h = (r - g) / delta + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  return { h, s: max === 0 ? 0 : (delta / max) * 100, v: (max / 255) * 100 };
}

/** Standard HSV to RGB, channels as real numbers 0..255. */
export function hsvToRgb({ h, s, v }: Hsv): Rgb {
  const value = v / 100;
  const chroma = value * (s / 100);
  const sector = (((h % 360) + 360) % 360) / 60;
  const x = chroma * (1 - Math.abs((sector % 2) - 1));
  const [r, g, b] =
    sector < 1 ? [chroma, x, 0]
    : sector < 2 ? [x, chroma, 0]
    : sector < 3 ? [0, chroma, x]
    : sector < 4 ? [0, x, chroma]
    : sector < 5 ? [x, 0, chroma]
    : [chroma, 0, x];
  const m = value - chroma;
  return { r: (r + m) * 255, g: (g + m) * 255, b: (b + m) * 255 };
}

export function hsvToHex(hsv: Hsv): string {
  return rgbToHex(hsvToRgb(hsv));
}

/** HSV of a hex colour; white for text that is not one. */
export function hexToHsv(text: string): Hsv {
  const rgb = parseHex(text);
  return rgb ? rgbToHsv(rgb) : { h: 0, s: 0, v: 100 };
}

function linear(channel: number): number {
  const c = channel / 255;
  return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
}

/** Relative luminance as defined for web accessibility. */
export function luminance({ r, g, b }: Rgb): number {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

/** Contrast ratio between two colours, 1 to 21. */
export function contrastRatio(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

export type ContrastColour = 'white' | 'black';
const contrastRgb: Record<ContrastColour, Rgb> = {
  white: { r: 255, g: 255, b: 255 },
  black: { r: 0, g: 0, b: 0 },
};

/** Keeps the thumb's contrast colour while it reads at 4.5 or more, else flips it. */
export function nextContrast(current: ContrastColour, reference: Rgb): ContrastColour {
  if (contrastRatio(contrastRgb[current], reference) >= 4.5) return current;
  return current === 'white' ? 'black' : 'white';
}

/**
 * Hue and saturation of a point on the wheel, relative to its centre (y down): hue 0 to
 * the left growing clockwise, saturation by distance as a percentage of the radius. A
 * point beyond the rim counts as the rim.
 */
export function wheelPointToHueSat(dx: number, dy: number, radius: number): { h: number; s: number } {
  const distance = Math.hypot(dx, dy);
  const h = distance === 0 ? 0 : ((Math.atan2(-dy, -dx) * 180) / Math.PI + 360) % 360;
  return { h, s: Math.min(1, distance / radius) * 100 };
}

/** The wheel point of a hue and saturation, relative to the centre. */
export function hueSatToWheelPoint(h: number, s: number, radius: number): { x: number; y: number } {
  const a = (h * Math.PI) / 180;
  const d = (s / 100) * radius;
  return { x: -Math.cos(a) * d, y: -Math.sin(a) * d };
}
