import { describe, expect, it } from 'vitest';
import { checkDistance, readDistance } from './distance';

const limits = { percentMax: 25, mmMax: 100, stepsPerUnit: 10 };

describe('a distance', () => {
  it.each([
    ['5%', '5%'],
    ['12.50mm', '12.5mm'],
    ['0.3%', '0.3%'],
    ['25%', '25%'],
    ['100mm', '100mm'],
    ['0mm', '0mm'],
  ])('takes %s as %s', (given, taken) => {
    expect(checkDistance(given, limits)).toBe(taken);
  });

  it.each([['26%'], ['101mm'], ['5'], ['-1%'], ['0.05%'], ['12 mm'], ['5e1%'], [5], [null]])('refuses %s', (given) => {
    expect(checkDistance(given, limits)).toBeUndefined();
  });

  it('gives its amount and unit', () => {
    expect(readDistance('12.5mm')).toEqual({ amount: 12.5, unit: 'mm' });
    expect(readDistance('5%')).toEqual({ amount: 5, unit: '%' });
    expect(readDistance('none')).toBeNull();
  });
});
