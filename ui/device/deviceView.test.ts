import { describe, expect, it } from 'vitest';
import type { LinkStatus } from './deviceLink';
import { shownMark } from './deviceView';

describe('what shows over the plate', () => {
  it.each<[LinkStatus, 'away' | 'removed' | 'refused' | 'codeRefused' | 'full' | null]>([
    ['joining', null],
    ['online', null],
    ['away', 'away'],
    ['removed', 'removed'],
    ['refused', 'refused'],
    ['codeRefused', 'codeRefused'],
    ['full', 'full'],
  ])('unlocked and %s: %s; locked: nothing', (status, mark) => {
    expect(shownMark({ status, locked: false })).toBe(mark);
    expect(shownMark({ status, locked: true })).toBeNull();
  });
});
