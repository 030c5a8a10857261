import type { CDPSession, Page } from 'playwright-core';

/**
 * Touch points moved together through the given positions, 16 ms apart, then lifted; it
 * returns once the lift has reached the page (touch input arrives with the next frame). The
 * events carry their own times, so a busy machine does not slow a swipe down. A scroll
 * (`scroll: true`) takes the times the events arrive and holds still before the lift, as a
 * thumb does before it taps: a lift while moving would start a fling, and the browser
 * swallows the tap that stops a fling.
 */
export async function touch(page: Page, cdp: CDPSession, tracks: [number, number][][], { scroll = false } = {}): Promise<void> {
  const stamped = !scroll;
  const at = (step: number) => tracks.map((track, id) => ({ x: track[step]![0], y: track[step]![1], id }));
  const start = Date.now() / 1000;
  const stamp = (step: number) => (stamped ? { timestamp: start + step * 0.016 } : {});
  const steps = tracks[0]!.length;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0), ...stamp(0) });
  for (let step = 1; step < steps; step += 1) {
    await new Promise((done) => setTimeout(done, 16));
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(step), ...stamp(step) });
  }
  if (scroll) await new Promise((done) => setTimeout(done, 100));
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [], ...stamp(steps) });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}
