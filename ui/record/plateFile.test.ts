import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { plateFileName, plateFileStem, plateFileStemMax, sha256Hex } from './plateFile';

describe('plateFileStem', () => {
  it.each([
    ['the default plate', { markersPattern: 'pattern1', iconName: 'add', backgroundColor: '#009933' }, 'pattern1-add-on-009933'],
    ['upper case and signs', { markersPattern: 'Grid 5×5', iconName: 'tag', backgroundColor: '#00FF00' }, 'grid-5-5-tag-on-00ff00'],
    ['path separators and dots', { markersPattern: '../..', iconName: 'a/b', backgroundColor: '' }, 'a-b-on'],
    ['nothing usable', { markersPattern: '', iconName: '', backgroundColor: '' }, 'on'],
  ])('%s', (_, plate, stem) => {
    expect(plateFileStem(plate)).toBe(stem);
  });

  it('stays short and never ends in a hyphen', () => {
    const stem = plateFileStem({ markersPattern: 'x'.repeat(plateFileStemMax - 1), iconName: 'add', backgroundColor: '#000' });
    expect(stem.length).toBeLessThanOrEqual(plateFileStemMax);
    expect(stem).toMatch(/^[a-z0-9]+(-[a-z0-9]+)*$/);
  });
});

describe('plateFileName', () => {
  it('names the picture by its digest, and by its stem alone without one', async () => {
    const bytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
    const digest = await sha256Hex(bytes);
    expect(digest).toBe(createHash('sha256').update(bytes).digest('hex'));
    expect(plateFileName('pattern1-add-on-009933', digest)).toBe(`pattern1-add-on-009933-${digest}.png`);
    expect(await sha256Hex(bytes, null)).toBeNull();
    expect(plateFileName('plate', null)).toBe('plate.png');
  });
});
