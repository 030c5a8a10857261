import { describe, expect, it } from 'vitest';
import { screenPixelsPerInch } from '../plate/values';
import { modelMillimetres, modelsFor, screenModels } from './screenModels';

describe('the table of phones and tablets', () => {
  it.each(screenModels.map((row) => [row.model, row]))('%s: its pixels and density give its published diagonal', (_, row) => {
    const { width, height } = modelMillimetres(row);
    expect(width).toBeLessThan(height);
    expect(row.pixelsPerInch).toBeGreaterThanOrEqual(screenPixelsPerInch.min);
    expect(row.pixelsPerInch).toBeLessThanOrEqual(screenPixelsPerInch.max);
    // Makers round the diagonal to a tenth of an inch (Apple's 11-inch iPads to the inch).
    expect(Math.abs(Math.hypot(width, height) / 25.4 - row.diagonalInches)).toBeLessThan(0.06);
    expect(row.source).toMatch(/^(Apple|Google), .+ (Technical Specifications|Tech Specs), \S+\.\S+/);
  });

  it('names each model once', () => {
    expect(new Set(screenModels.map((row) => row.model)).size).toBe(screenModels.length);
  });

  it.each([
    ['an iPhone 14, upright', { width: 390, height: 844 }, 3, ['iPhone 13', 'iPhone 14']],
    ['the same on its side', { width: 844, height: 390 }, 3, ['iPhone 13', 'iPhone 14']],
    // Android rounds its ratio: 412 × 915 at 2.625 is 1081.5 × 2401.9 device pixels.
    ['a Pixel 8', { width: 412, height: 915 }, 2.625, ['Pixel 7', 'Pixel 7a', 'Pixel 8']],
    ['an iPad (10th generation)', { width: 820, height: 1180 }, 2, ['iPad (10th generation)']],
    ['a desktop monitor', { width: 1920, height: 1080 }, 1, []],
  ])('offers first the models of %s', (_, screen, ratio, models) => {
    const { matching, others } = modelsFor(screen, ratio);
    expect(matching.map((m) => m.model)).toEqual(models);
    expect(matching.length + others.length).toBe(screenModels.length);
  });
});
