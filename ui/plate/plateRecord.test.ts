import { describe, expect, it } from 'vitest';
import { defaultPlate, readPlate } from './plateRecord';

describe('readPlate', () => {
  it('takes a whole valid plate as it is', () => {
    const plate = {
      backgroundColor: '#0047bb',
      keyBrightness: -2 / 3,
      backgroundPattern: null,
      iconColor: '#ffffff',
      iconName: 'round',
      iconSize: 72.5,
      markersPattern: 'pattern5',
      infiniteScroll: false,
      infiniteScrollHorizontal: true,
    };
    expect(readPlate(plate)).toEqual({ plate, problems: [] });
  });

  it('reads every colour in its one spelling, as an older start may have remembered it otherwise', () => {
    const { plate } = readPlate({ ...defaultPlate, backgroundColor: '#0047BB', iconColor: '#FfF' });
    expect(plate).toMatchObject({ backgroundColor: '#0047bb', iconColor: '#ffffff' });
  });

  it.each([
    ['backgroundColor', 'green'],
    ['backgroundColor', '#12345'],
    ['backgroundColor', 0x009933],
    ['iconColor', ''],
    ['keyBrightness', 0.5],
    ['keyBrightness', -3.5],
    ['keyBrightness', -0.5],
    ['keyBrightness', '-1'],
    ['keyBrightness', Number.NaN],
    ['backgroundPattern', 'no-such-plate'],
    ['iconName', 'toString'],
    ['iconName', 'heart'],
    ['iconSize', 9.99],
    ['iconSize', 100.01],
    ['iconSize', Number.POSITIVE_INFINITY],
    ['iconSize', '50'],
    ['markersPattern', 'pattern9'],
    ['markersPattern', 'constructor'],
    ['infiniteScroll', 'true'],
    ['infiniteScrollHorizontal', 1],
  ])('drops %s = %o and keeps the rest', (field, value) => {
    const { plate, problems } = readPlate({ iconName: 'close', [field]: value });
    expect(plate).toEqual(field === 'iconName' ? {} : { iconName: 'close' });
    expect(problems).toHaveLength(1);
    expect(problems[0]).toContain(field);
  });

  it('takes every layout of the layout table, every offered marker type and every calibration chart', () => {
    for (const id of ['pattern1', 'pattern2', 'pattern3', 'pattern4', 'pattern5', 'none']) {
      expect(readPlate({ markersPattern: id }).plate).toEqual({ markersPattern: id });
    }
    for (const id of ['checkerboard', 'grid', 'stmap']) {
      expect(readPlate({ backgroundPattern: id }).plate).toEqual({ backgroundPattern: id });
    }
    for (const name of ['add', 'close', 'ellipse', 'square', 'round', 'tag']) {
      expect(readPlate({ iconName: name }).plate).toEqual({ iconName: name });
    }
  });

  it('snaps a brightness a rounding error away from a third onto the third', () => {
    expect(readPlate({ keyBrightness: -0.33333333 }).plate).toEqual({ keyBrightness: -1 / 3 });
    expect(Object.is(readPlate({ keyBrightness: -0 }).plate.keyBrightness, 0)).toBe(true);
  });

  it('drops both scrolling modes when both are on', () => {
    const { plate, problems } = readPlate({ infiniteScroll: true, infiniteScrollHorizontal: true, iconSize: 20 });
    expect(plate).toEqual({ iconSize: 20 });
    expect(problems).toEqual(['infiniteScroll and infiniteScrollHorizontal are both on']);
  });

  it('reports fields it does not know, the still among them, and keeps the plate', () => {
    const { plate, problems } = readPlate({ cachedStill: 'data:x', future: 1, iconSize: 30 });
    expect(plate).toEqual({ iconSize: 30 });
    expect(problems).toEqual(['unknown field "cachedStill"', 'unknown field "future"']);
  });

  it.each([null, undefined, 'plate', 42, [], [defaultPlate]])('takes nothing from %o', (value) => {
    const { plate, problems } = readPlate(value);
    expect(plate).toEqual({});
    expect(problems).toHaveLength(1);
  });

  it('keeps a problem report short', () => {
    const { problems } = readPlate({ backgroundColor: 'x'.repeat(10_000) });
    expect(problems[0]!.length).toBeLessThan(80);
  });
});
