import { describe, expect, it, vi } from 'vitest';
import { createFullscreenActions } from './useFullscreen';
import type { WindowHandle } from './windowClient';

/** A host window whose state the tests set; `setFullscreen` may be made to fail. */
function fakeHost(initial: boolean, opts: { failSet?: string; failQuery?: string } = {}) {
  const host = { fullscreen: initial, sets: [] as boolean[] };
  const handle: WindowHandle = {
    label: 'main',
    isFullscreen: () => (opts.failQuery ? Promise.reject(new Error(opts.failQuery)) : Promise.resolve(host.fullscreen)),
    async setFullscreen(on) {
      host.sets.push(on);
      if (opts.failSet) throw new Error(opts.failSet);
      host.fullscreen = on;
    },
  };
  return { host, handle };
}

function setup(handle: WindowHandle, bridge = true) {
  const recorded: boolean[] = [];
  const errors: string[] = [];
  const loadClient = vi.fn(async () => ({ getCurrent: () => handle }));
  const actions = createFullscreenActions({
    hasBridge: () => bridge,
    loadClient,
    record: (v) => recorded.push(v),
    logError: (line) => errors.push(line),
  });
  return { actions, recorded, errors, loadClient };
}

describe('fullscreen controller', () => {
  it.each([true, false])('takes the host answer at start (%s)', async (state) => {
    const { handle } = fakeHost(state);
    const { actions, recorded } = setup(handle);
    await actions.start();
    expect(recorded).toEqual([state]);
  });

  it('asks nothing at start without the bridge', async () => {
    const { handle } = fakeHost(true);
    const { actions, recorded, loadClient } = setup(handle, false);
    await actions.start();
    expect(loadClient).not.toHaveBeenCalled();
    expect(recorded).toEqual([]);
  });

  it('leaves the record alone when the start query fails', async () => {
    const { handle } = fakeHost(true, { failQuery: 'window "main" not found' });
    const { actions, recorded, errors } = setup(handle);
    await actions.start();
    expect(recorded).toEqual([]);
    expect(errors).toHaveLength(1);
  });

  it('toggles from the host state, not from a stale record', async () => {
    const { host, handle } = fakeHost(false);
    const { actions, recorded } = setup(handle);
    await actions.start();
    host.fullscreen = true;
    await actions.toggleFullscreen();
    expect(host.sets).toEqual([false]);
    expect(recorded).toEqual([false, false]);
  });

  it('logs one line and records nothing when the host rejects setFullscreen', async () => {
    const { handle } = fakeHost(false, { failSet: 'window operation "setFullscreen" not permitted' });
    const { actions, recorded, errors } = setup(handle);
    await expect(actions.toggleFullscreen()).resolves.toBeUndefined();
    expect(recorded).toEqual([]);
    expect(errors).toEqual(['Fullscreen error from the host: window operation "setFullscreen" not permitted']);
  });

  it('enterFullscreen sets true and records it, and passes failures on', async () => {
    const ok = fakeHost(true);
    const good = setup(ok.handle);
    await good.actions.enterFullscreen();
    expect(ok.host.sets).toEqual([true]);
    expect(good.recorded).toEqual([true]);

    const bad = setup(fakeHost(false, { failSet: 'refused' }).handle);
    await expect(bad.actions.enterFullscreen()).rejects.toThrow('refused');
    expect(bad.recorded).toEqual([]);
    expect(bad.errors).toEqual([]);
  });

  it('drops a start answer that arrives after an action has recorded', async () => {
    let answer: (v: boolean) => void = () => {};
    const { handle } = fakeHost(false);
    handle.isFullscreen = () => new Promise((resolve) => (answer = resolve));
    const { actions, recorded } = setup(handle);
    const started = actions.start();
    await actions.enterFullscreen();
    answer(false);
    await started;
    expect(recorded).toEqual([true]);
  });
});
