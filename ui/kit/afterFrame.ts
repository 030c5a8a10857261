/** What afterFrame needs of the page. */
export interface FrameScope {
  requestAnimationFrame?: (callback: () => void) => number;
  cancelAnimationFrame?: (handle: number) => void;
}

/** Longest wait for a frame: a window that draws none (hidden) still gets the work done. */
export const frameWaitMs = 500;

/**
 * Runs `task` once the page has drawn its next frame, so that work the picture does not need
 * (asking the host what it runs, loading a script) stays off that frame's path. Returns a
 * function that cancels it.
 */
export function afterFrame(task: () => void, scope: FrameScope = globalThis): () => void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    clearTimeout(fallback);
    task();
  };
  const fallback = setTimeout(run, frameWaitMs);
  // The animation frame comes before the frame is drawn; the timeout it sets runs after.
  const frame = scope.requestAnimationFrame?.(() => setTimeout(run, 0));
  return () => {
    done = true;
    clearTimeout(fallback);
    if (frame !== undefined) scope.cancelAnimationFrame?.(frame);
  };
}
