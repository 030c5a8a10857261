import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLockController, type LockState } from './useLockScreen';

function setup(enterFullscreen: () => Promise<void> = () => Promise.resolve(), startLocked = false) {
  const states: LockState[] = [];
  const errors: string[] = [];
  const enter = vi.fn(enterFullscreen);
  const lock = createLockController(
    {
      enterFullscreen: enter,
      onChange: (s) => states.push({ ...s }),
      logError: (line) => errors.push(line),
    },
    startLocked,
  );
  const last = () => states[states.length - 1];
  return { lock, states, errors, enter, last };
}

describe('screen lock', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('locks with a red message for 2000 ms and asks for fullscreen once', () => {
    const { lock, enter, last } = setup();
    lock.toggleLock();
    expect(last()).toEqual({ isLocked: true, lockMessage: 'Screen Locked', lockMessageColor: 'red', showLockMessage: true });
    expect(enter).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1999);
    expect(last().showLockMessage).toBe(true);
    vi.advanceTimersByTime(1);
    expect(last()).toEqual({ isLocked: true, lockMessage: 'Screen Locked', lockMessageColor: 'red', showLockMessage: false });
  });

  it('a second toggle switches at once to green and restarts the 2000 ms; unlocking leaves fullscreen alone', () => {
    const { lock, enter, states, last } = setup();
    lock.toggleLock();
    vi.advanceTimersByTime(1500);
    lock.toggleLock();
    expect(last()).toEqual({ isLocked: false, lockMessage: 'Screen Unlocked', lockMessageColor: 'green', showLockMessage: true });
    expect(enter).toHaveBeenCalledTimes(1);
    const count = states.length;
    vi.advanceTimersByTime(1999);
    expect(states.length).toBe(count);
    vi.advanceTimersByTime(1);
    expect(last().showLockMessage).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps the lock when fullscreen fails, with one error line and no unhandled rejection', async () => {
    const { lock, errors, last } = setup(() => Promise.reject(new Error('window "main" not found')));
    lock.toggleLock();
    await vi.runAllTimersAsync();
    expect(last().isLocked).toBe(true);
    expect(errors).toEqual(['Fullscreen on locking failed: window "main" not found']);
  });

  it('drops the pending hide timer when disposed', () => {
    const { lock, states } = setup();
    lock.toggleLock();
    lock.dispose();
    vi.advanceTimersByTime(5000);
    expect(states).toHaveLength(1);
  });

  it('a start asked to be locked is locked from the first state, then locks as Control does', () => {
    const { lock, enter, states, last } = setup(undefined, true);
    expect(lock.state()).toEqual({ isLocked: true, lockMessage: 'Screen Locked', lockMessageColor: 'red', showLockMessage: true });
    expect(enter).not.toHaveBeenCalled();
    lock.start();
    lock.start();
    expect(enter).toHaveBeenCalledTimes(1);
    expect(states).toEqual([]);
    vi.advanceTimersByTime(2000);
    expect(last()).toEqual({ isLocked: true, lockMessage: 'Screen Locked', lockMessageColor: 'red', showLockMessage: false });
    lock.toggleLock();
    expect(last().isLocked).toBe(false);
  });

  it('an ordinary start does nothing until the first toggle', () => {
    const { lock, enter, states } = setup();
    lock.start();
    expect(lock.state().isLocked).toBe(false);
    expect(enter).not.toHaveBeenCalled();
    expect(states).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
