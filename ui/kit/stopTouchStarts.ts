const stop = (event: Event) => event.stopPropagation();

/**
 * Callback ref: touch starts inside the element do not reach what lies beneath it (the
 * gesture area and its three-finger touch). Preact's `onTouchStart` cannot do this: where
 * the engine reports no touch support it listens for an event named "TouchStart", which
 * never comes, though touch events still arrive.
 */
export function stopTouchStarts(element: HTMLElement | null): void {
  element?.addEventListener('touchstart', stop);
}
