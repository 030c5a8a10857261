import { describe, expect, it } from 'vitest';
import { defaultPlate, type Plate } from '../plate/plateRecord';
import { describePlate } from './drawnPlate';

const view = { cssWidth: 1920, cssHeight: 1080, ratio: 1, mmPerDevicePx: 0.25, confirmed: false, record: true };
const plate = (change: Partial<Plate>): Plate => ({ ...defaultPlate, ...change });

describe('describePlate', () => {
  it.each([
    // A 50 px tag: 5 px cells, the box on whole pixels from 167, its black square one cell in.
    ['tag at 1×', plate({ iconName: 'tag', iconSize: 50, markersPattern: 'pattern1' }), 1, [192, 108], [[172, 88], [212, 88], [212, 128], [172, 128]]],
    // Twice the pixels: the same place, 10 px cells.
    ['tag at 2×', plate({ iconName: 'tag', iconSize: 50, markersPattern: 'pattern1' }), 2, [384, 216], [[344, 176], [424, 176], [424, 256], [344, 256]]],
    // 1.5: a 45 px box whose corner rounds to the nearest device pixel, 288 − 22.5 → 266.
    ['square at 1.5×', plate({ iconName: 'square', iconSize: 30, markersPattern: 'pattern1' }), 1.5, [288.5, 162.5], [[266, 140], [311, 140], [311, 185], [266, 185]]],
    // A 5 % inset: the box's corner 54 CSS pixels in, 108 device pixels at 2×, the black square a 10 px cell further.
    ['tag at 2× inset 5 %', plate({ iconName: 'tag', iconSize: 50, markerInset: '5%' }), 2, [158, 158], [[118, 118], [198, 118], [198, 198], [118, 198]]],
    // 10 mm at 0.25 mm per device pixel and 1.5 is 26.7 CSS pixels to the box; its corner rounds to device pixel 40.
    ['square at 1.5× inset 10 mm', plate({ iconName: 'square', iconSize: 30, markerInset: '10mm' }), 1.5, [62.5, 62.5], [[40, 40], [85, 40], [85, 85], [40, 85]]],
  ] as const)('%s', (_, drawn, ratio, centre, corners) => {
    const first = describePlate(drawn, { ...view, ratio }).markers[0];
    expect(first.centre).toEqual(centre);
    expect(first.corners).toEqual(corners);
    expect(first.tagId).toBe(drawn.iconName === 'tag' ? 0 : undefined);
  });

  it('numbers tags by their place in the layout and gives the device size', () => {
    const drawn = describePlate(plate({ iconName: 'tag', markersPattern: 'pattern5' }), { ...view, ratio: 2 });
    expect(drawn.markers.map((m) => m.tagId)).toEqual([...Array(25).keys()]);
    expect([drawn.width, drawn.height]).toEqual([3840, 2160]);
  });

  it('leaves out the markers of a scrolling plate', () => {
    expect(describePlate(plate({ infiniteScroll: true }), view).markers).toEqual([]);
  });

  it('gives the checkerboard inner corners and the grid spacing', () => {
    // 1920 × 1080: 120 px cells, 14 × 7 cells centred, so 13 × 6 inner corners.
    expect(describePlate(plate({ backgroundPattern: 'checkerboard' }), view).chart).toEqual({
      kind: 'checkerboard',
      columns: 13,
      rows: 6,
      first: [240, 240],
      cell: 120,
    });
    expect(describePlate(plate({ backgroundPattern: 'grid' }), view).chart).toEqual({ kind: 'grid', spacing: 120 });
    expect(describePlate(plate({ backgroundPattern: null }), view).chart).toBeNull();
  });
});
