import { describe, expect, it } from 'vitest';
import { quilloraInitialState } from '../state';
import { createStore } from '../state/store';
import { createHostMessageHandler } from './hostMessages';

function setUp(locked = false, fullscreen = false) {
  const store = createStore({ ...quilloraInitialState, cachedStill: {} as HTMLCanvasElement });
  const calls: string[] = [];
  const handle = createHostMessageHandler({
    store,
    isLocked: () => locked,
    toggleLock: () => {
      locked = !locked;
      calls.push(locked ? 'lock' : 'unlock');
    },
    isFullscreen: () => fullscreen,
    toggleFullscreen: async () => void calls.push('toggle fullscreen'),
    enterFullscreen: async () => void calls.push('enter fullscreen'),
    recapture: () => calls.push('recapture'),
    applied: (seq, later) => calls.push(`applied ${seq}${later ? ' with the lock' : ''}`),
    logError: (line) => calls.push(line),
  });
  return { store, calls, handle };
}

describe("the host's messages", () => {
  it('apply a plate as the controls would: the still goes, a new one is taken, each seq once', () => {
    const { store, calls, handle } = setUp();
    handle({ seq: 1, plate: { backgroundColor: '#0047bb', backgroundPattern: null, iconName: 'square' } });
    expect(store.snapshot()).toMatchObject({ backgroundColor: '#0047bb', iconName: 'square', cachedStill: null });
    handle({ seq: 1, plate: { iconName: 'round' } });
    handle({ seq: 2, plate: { iconName: 'square' } });
    expect(store.snapshot().iconName).toBe('square');
    expect(calls).toEqual(['recapture', 'applied 1', 'applied 1', 'applied 2']);
  });

  it('go through the lock and fullscreen controllers only when they change something', () => {
    const { calls, handle } = setUp(false, true);
    handle({ seq: 1, locked: true, fullscreen: true });
    handle({ seq: 2, locked: true, fullscreen: false });
    handle({ seq: 3, locked: false });
    expect(calls).toEqual(['lock', 'applied 1 with the lock', 'toggle fullscreen', 'applied 2', 'unlock', 'applied 3 with the lock']);
  });

  it("takes the host's plate as its parsers made it, and ignores messages without a seq", () => {
    const { store, calls, handle } = setUp();
    handle({ seq: 4, plate: { iconSize: 20, markersPattern: 'pattern3' } });
    handle({ plate: { iconName: 'round' } });
    handle('seq 5');
    expect(store.snapshot()).toMatchObject({ iconSize: 20, markersPattern: 'pattern3', iconName: 'add' });
    expect(calls).toEqual([
      'recapture',
      'applied 4',
      'quillora: a host message without a valid seq was ignored',
    ]);
  });
});
