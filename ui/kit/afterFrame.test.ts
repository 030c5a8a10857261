import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { afterFrame, frameWaitMs, type FrameScope } from './afterFrame';

/** A page whose frames are drawn when the test says. */
function page() {
  const frames = new Map<number, () => void>();
  let next = 1;
  const scope: FrameScope = {
    requestAnimationFrame: (callback) => {
      frames.set(next, callback);
      return next++;
    },
    cancelAnimationFrame: (handle) => frames.delete(handle),
  };
  const drawFrame = () => {
    const due = [...frames.values()];
    frames.clear();
    due.forEach((callback) => callback());
  };
  return { scope, drawFrame };
}

describe('afterFrame', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('runs the task once, after the next frame is drawn and not in its animation callbacks', () => {
    const { scope, drawFrame } = page();
    const task = vi.fn();
    afterFrame(task, scope);
    vi.advanceTimersByTime(frameWaitMs / 2);
    expect(task).not.toHaveBeenCalled();
    drawFrame();
    expect(task).not.toHaveBeenCalled();
    vi.advanceTimersByTime(0);
    expect(task).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(frameWaitMs);
    drawFrame();
    expect(task).toHaveBeenCalledOnce();
  });

  it.each([
    ['a page that draws no frame', page().scope],
    ['a scope without animation frames', {}],
  ])('runs the task after the longest wait in %s', (_, scope: FrameScope) => {
    const task = vi.fn();
    afterFrame(task, scope);
    vi.advanceTimersByTime(frameWaitMs - 1);
    expect(task).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(task).toHaveBeenCalledOnce();
  });

  it('never runs a cancelled task', () => {
    const { scope, drawFrame } = page();
    const task = vi.fn();
    const cancel = afterFrame(task, scope);
    drawFrame();
    cancel();
    vi.advanceTimersByTime(frameWaitMs);
    expect(task).not.toHaveBeenCalled();
  });
});
