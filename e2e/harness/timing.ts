/**
 * Options for a test whose assertions time animation frames (and for the real program's
 * blocks driven by X input at real speeds): a busy machine can drop a frame now and then, so
 * such a test runs again up to twice. Nothing else is retried: every other test waits on the
 * condition it checks, and an intermittent fault elsewhere fails the run. The run's summary
 * names every test that needed a retry.
 */
export const timedByFrames = { retry: 2 } as const;

/**
 * How many of the page's animation frames began after `from` and up to `to` (page times in
 * ms, frames as their requestAnimationFrame times). A delay counted in the page's own frames
 * stays small on a loaded machine, where the page draws fewer frames, while a timer set too
 * long still shows up as frames drawn in the meantime.
 */
export function framesBegun(frames: readonly number[], from: number, to: number): number {
  return frames.filter((t) => t > from && t <= to).length;
}
