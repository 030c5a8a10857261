import { describe, expect, it } from 'vitest';
import {
  cardWidthMm, checkerboardMmText, fromDiagonalInches, fromRuler, fromWidthMm, isBelievable, layoutSpacingMm,
  layoutSpacingText, markerSizeMmText, rulerLength, screenSizeText, tagMmText,
} from './realSize';

// Xvfb's screen: 1920 × 1080 device pixels, 508 mm wide (96 per inch).
const screen = { width: 1920, height: 1080 };
const mm96 = 25.4 / 96;

describe('lengths on the screen in millimetres', () => {
  it('gives the figures the sheet shows', () => {
    expect(screenSizeText(screen, mm96)).toBe('1920 × 1080 px, 508.0 × 285.8 mm');
    // A 50 px marker at scale 2 covers 100 device pixels.
    expect(markerSizeMmText(50, 1, mm96)).toBe('50 px = 13.2 mm');
    expect(markerSizeMmText(50, 2, mm96)).toBe('50 px = 26.5 mm');
    expect(checkerboardMmText('13 × 6 inner corners, 120 px', 120, 0.2766)).toBe('13 × 6 inner corners, 120 px = 33.2 mm');
    expect(tagMmText(5, 8, mm96)).toBe('Tag side 10.6 mm (black square), cells 1.3 mm');
  });

  it('spaces a layout by its nearest neighbours across and down', () => {
    const at = (top: number, left: number) => ({ top, left });
    const cases = [
      { centres: [at(10, 10), at(10, 90), at(90, 10), at(90, 90)], text: 'Marker spacing 406.4 mm across, 228.6 mm down' },
      { centres: [at(10, 10), at(10, 90), at(90, 10), at(90, 90), at(50, 50)], text: 'Marker spacing 203.2 mm across, 114.3 mm down' },
      { centres: [at(50, 50)], text: 'A single marker' },
      { centres: [at(20, 30), at(20, 70)], text: 'Marker spacing 203.2 mm across' },
    ];
    for (const { centres, text } of cases) {
      const spacing = layoutSpacingMm(centres, screen, mm96);
      expect(spacing && layoutSpacingText(spacing)).toBe(text);
    }
    expect(layoutSpacingMm([], screen, mm96)).toBeNull();
  });
});

describe('measuring the screen', () => {
  it('turns the ruler, a typed width or a typed diagonal into millimetres per device pixel', () => {
    expect(rulerLength(mm96)).toBeCloseTo((cardWidthMm / 25.4) * 96, 9);
    expect(fromRuler(rulerLength(mm96))).toBeCloseTo(mm96, 12);
    expect(fromWidthMm(508, screen)).toBeCloseTo(mm96, 12);
    // 1920 × 1080 at 96 per inch has a diagonal of 22.95 inches.
    expect(fromDiagonalInches(Math.hypot(1920, 1080) / 96, screen)).toBeCloseTo(mm96, 12);
  });

  it('refuses what no screen has', () => {
    for (const bad of [fromRuler(0), fromRuler(-5), fromRuler(Number.NaN), fromWidthMm(0, screen), fromDiagonalInches(-1, screen), fromWidthMm(508, { width: 0, height: 0 })]) {
      expect(bad).toBeNull();
    }
    expect([mm96, 25.4 / 21, 25.4 / 899].map(isBelievable)).toEqual([true, true, true]);
    // A 2-inch 1080p screen, a 200-inch one.
    expect([fromDiagonalInches(2, screen), fromDiagonalInches(200, screen)].map((v) => isBelievable(v!))).toEqual([false, false]);
  });
});
