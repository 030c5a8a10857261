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

function setup(handle: WindowHandle, bridge = true, startsFullscreen = false) {
  const recorded: boolean[] = [];
  const errors: string[] = [];
  const loadClient = vi.fn(async () => ({ getCurrent: () => handle }));
  const actions = createFullscreenActions({
    hasBridge: () => bridge,
    loadClient,
    record: (v) => recorded.push(v),
    logError: (line) => errors.push(line),
    startsFullscreen,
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

  it('makes the window fullscreen at a start asked to be fullscreen, even when the host still says no', async () => {
    const { host, handle } = fakeHost(false);
    const { actions, recorded } = setup(handle, true, true);
    await actions.start();
    expect(host.sets).toEqual([true]);
    expect(recorded).toEqual([true]);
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
    expect(recorded.at(-1)).toBe(false);
  });

  it('logs one line and keeps the state from before when the host rejects setFullscreen', async () => {
    const { handle } = fakeHost(false, { failSet: 'window operation "setFullscreen" not permitted' });
    const { actions, recorded, errors } = setup(handle);
    await expect(actions.toggleFullscreen()).resolves.toBeUndefined();
    expect(recorded).toEqual([true, false]);
    expect(errors).toEqual(['Fullscreen error from the host: window operation "setFullscreen" not permitted']);
  });

  it('enterFullscreen sets true and records it, and passes failures on', async () => {
    const ok = fakeHost(true);
    const good = setup(ok.handle);
    await good.actions.enterFullscreen();
    expect(ok.host.sets).toEqual([true]);
    expect(good.recorded.at(-1)).toBe(true);

    const bad = setup(fakeHost(false, { failSet: 'refused' }).handle);
    await expect(bad.actions.enterFullscreen()).rejects.toThrow('refused');
    expect(bad.recorded.at(-1)).toBe(false);
    expect(bad.errors).toEqual([]);
  });

  describe('one change in flight at a time', () => {
    /** A host whose setFullscreen completes only when the test lets it (the window manager's delay). */
    function slowHost(initial: boolean) {
      const { host, handle } = fakeHost(initial);
      const inFlight: Array<() => void> = [];
      const set = handle.setFullscreen;
      handle.setFullscreen = (on) =>
        new Promise<void>((done) => inFlight.push(() => void set(on).then(done)));
      const finishAll = async () => {
        for (let i = 0; i < 20; i += 1) {
          await new Promise((tick) => setTimeout(tick, 0));
          inFlight.splice(0).forEach((finish) => finish());
        }
      };
      return { host, handle, inFlight, finishAll };
    }

    it.each([
      { keys: 'Escape, then Control', initial: true, steps: ['toggle', 'enter'], sets: [false, true], end: true },
      { keys: 'Control, then Escape', initial: false, steps: ['enter', 'toggle'], sets: [true, false], end: false },
    ])('$keys ends in the state the last one asked for', async ({ initial, steps, sets, end }) => {
      const { host, handle, inFlight, finishAll } = slowHost(initial);
      const { actions, recorded } = setup(handle);
      await actions.start();
      const done = steps.map((step) => (step === 'toggle' ? actions.toggleFullscreen() : actions.enterFullscreen()));
      // The record follows each request at once; the second change waits for the first.
      expect(recorded.at(-1)).toBe(end);
      await new Promise((tick) => setTimeout(tick, 0));
      expect(inFlight).toHaveLength(1);
      await finishAll();
      await Promise.all(done);
      expect(host.sets).toEqual(sets);
      expect(host.fullscreen).toBe(end);
      expect(recorded.at(-1)).toBe(end);
    });

    it('a failed change in the queue does not stop the next one', async () => {
      const { host, handle } = fakeHost(false);
      let fail = true;
      const set = handle.setFullscreen;
      handle.setFullscreen = (on) => (fail ? ((fail = false), Promise.reject(new Error('busy'))) : set(on));
      const { actions, recorded, errors } = setup(handle);
      const first = actions.enterFullscreen();
      const second = actions.enterFullscreen();
      await expect(first).rejects.toThrow('busy');
      await second;
      expect(host.fullscreen).toBe(true);
      expect(recorded.at(-1)).toBe(true);
      expect(errors).toEqual([]);
    });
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
