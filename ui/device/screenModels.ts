/**
 * Common phones and tablets with their screens as their makers publish them: the panel's
 * pixels and its density. The millimetres follow from those two (pixels are square); the
 * published diagonal is kept to check each row against. `source` names the maker's page.
 */
export interface ScreenModel {
  model: string;
  /** The panel in device pixels, short side first (the device upright). */
  pixels: { width: number; height: number };
  pixelsPerInch: number;
  diagonalInches: number;
  source: string;
}

export const screenModels: readonly ScreenModel[] = Object.freeze([
  { model: 'iPhone SE (3rd generation)', pixels: { width: 750, height: 1334 }, pixelsPerInch: 326, diagonalInches: 4.7, source: 'Apple, iPhone SE (3rd generation) Technical Specifications, support.apple.com' },
  { model: 'iPhone 13 mini', pixels: { width: 1080, height: 2340 }, pixelsPerInch: 476, diagonalInches: 5.4, source: 'Apple, iPhone 13 mini Technical Specifications, support.apple.com' },
  { model: 'iPhone 13', pixels: { width: 1170, height: 2532 }, pixelsPerInch: 460, diagonalInches: 6.1, source: 'Apple, iPhone 13 Technical Specifications, support.apple.com' },
  { model: 'iPhone 14', pixels: { width: 1170, height: 2532 }, pixelsPerInch: 460, diagonalInches: 6.1, source: 'Apple, iPhone 14 Technical Specifications, support.apple.com' },
  { model: 'iPhone 14 Plus', pixels: { width: 1284, height: 2778 }, pixelsPerInch: 458, diagonalInches: 6.7, source: 'Apple, iPhone 14 Plus Technical Specifications, support.apple.com' },
  { model: 'iPhone 15', pixels: { width: 1179, height: 2556 }, pixelsPerInch: 460, diagonalInches: 6.1, source: 'Apple, iPhone 15 Technical Specifications, apple.com/iphone-15/specs' },
  { model: 'iPhone 15 Plus', pixels: { width: 1290, height: 2796 }, pixelsPerInch: 460, diagonalInches: 6.7, source: 'Apple, iPhone 15 Technical Specifications, apple.com/iphone-15/specs' },
  { model: 'iPhone 15 Pro', pixels: { width: 1179, height: 2556 }, pixelsPerInch: 460, diagonalInches: 6.1, source: 'Apple, iPhone 15 Pro Technical Specifications, apple.com/iphone-15-pro/specs' },
  { model: 'iPhone 15 Pro Max', pixels: { width: 1290, height: 2796 }, pixelsPerInch: 460, diagonalInches: 6.7, source: 'Apple, iPhone 15 Pro Technical Specifications, apple.com/iphone-15-pro/specs' },
  { model: 'iPhone 16 Pro', pixels: { width: 1206, height: 2622 }, pixelsPerInch: 460, diagonalInches: 6.3, source: 'Apple, iPhone 16 Pro Technical Specifications, apple.com/iphone-16-pro/specs' },
  { model: 'iPhone 16 Pro Max', pixels: { width: 1320, height: 2868 }, pixelsPerInch: 460, diagonalInches: 6.9, source: 'Apple, iPhone 16 Pro Technical Specifications, apple.com/iphone-16-pro/specs' },
  { model: 'Pixel 7', pixels: { width: 1080, height: 2400 }, pixelsPerInch: 416, diagonalInches: 6.3, source: 'Google, Pixel 7 Tech Specs, store.google.com' },
  { model: 'Pixel 7a', pixels: { width: 1080, height: 2400 }, pixelsPerInch: 429, diagonalInches: 6.1, source: 'Google, Pixel 7a Tech Specs, store.google.com' },
  { model: 'Pixel 8', pixels: { width: 1080, height: 2400 }, pixelsPerInch: 428, diagonalInches: 6.2, source: 'Google, Pixel 8 Tech Specs, store.google.com' },
  { model: 'Pixel 8 Pro', pixels: { width: 1344, height: 2992 }, pixelsPerInch: 489, diagonalInches: 6.7, source: 'Google, Pixel 8 Pro Tech Specs, store.google.com' },
  { model: 'iPad (10th generation)', pixels: { width: 1640, height: 2360 }, pixelsPerInch: 264, diagonalInches: 10.9, source: 'Apple, iPad (10th generation) Technical Specifications, support.apple.com' },
  { model: 'iPad mini (6th generation)', pixels: { width: 1488, height: 2266 }, pixelsPerInch: 326, diagonalInches: 8.3, source: 'Apple, iPad mini (6th generation) Technical Specifications, support.apple.com' },
  { model: 'iPad Pro 12.9-inch (6th generation)', pixels: { width: 2048, height: 2732 }, pixelsPerInch: 264, diagonalInches: 12.9, source: 'Apple, iPad Pro 12.9-inch (6th generation) Technical Specifications, support.apple.com' },
] as const);

const mmPerInch = 25.4;

/** Millimetres per device pixel of a model's panel. */
export const mmPerDevicePxOf = (model: ScreenModel): number => mmPerInch / model.pixelsPerInch;

/** A model's screen upright, in millimetres. */
export function modelMillimetres(model: ScreenModel): { width: number; height: number } {
  const mm = mmPerDevicePxOf(model);
  return { width: model.pixels.width * mm, height: model.pixels.height * mm };
}

/** How far a browser's idea of the panel may be from the maker's: Android rounds its ratio. */
const matchTolerance = 0.005;

/**
 * The models whose panel is this screen's (its CSS size times its device-pixel ratio, in
 * either orientation), best first; the rest of the table after them.
 */
export function modelsFor(screen: { width: number; height: number }, ratio: number): { matching: ScreenModel[]; others: ScreenModel[] } {
  const short = Math.min(screen.width, screen.height) * ratio;
  const long = Math.max(screen.width, screen.height) * ratio;
  const close = (a: number, b: number) => Math.abs(a - b) <= b * matchTolerance;
  const matching = screenModels.filter((m) => close(short, m.pixels.width) && close(long, m.pixels.height));
  return { matching, others: screenModels.filter((m) => !matching.includes(m)) };
}
