/**
 * Pointers that the settings sheet has taken over for a drag. A control that was tracking
 * the same pointer (a slider under the press) stops following it once it is claimed here,
 * and the click the engine sends when that pointer is released is swallowed, so no button,
 * swatch, tile or switch under a press that became a drag acts on its release.
 */
const claimed = new Set<number>();
/** Claimed pointers still down: their release decides whether a click is swallowed. */
const held = new Set<number>();

/** How long after a dragged pointer's release its click may still arrive (a touch tap comes later than a mouse click). */
const clickWindowMs = 500;
let swallowUntil = 0;
let listening = false;

function onPointerDown(): void {
  swallowUntil = 0;
}

function onPointerEnd(e: PointerEvent): void {
  if (!held.delete(e.pointerId)) return;
  if (e.type === 'pointerup') swallowUntil = performance.now() + clickWindowMs;
}

function onClick(e: MouseEvent): void {
  // detail 0: activated from the keyboard, which no drag can have started.
  if (e.detail === 0 || performance.now() > swallowUntil) return;
  swallowUntil = 0;
  e.preventDefault();
  e.stopImmediatePropagation();
}

function listen(): void {
  if (listening) return;
  listening = true;
  // Capture phase on the window: these run before any control's own handler.
  window.addEventListener('pointerdown', onPointerDown, true);
  window.addEventListener('pointerup', onPointerEnd, true);
  window.addEventListener('pointercancel', onPointerEnd, true);
  window.addEventListener('click', onClick, true);
}

export function claimPointer(id: number): void {
  listen();
  claimed.add(id);
  held.add(id);
}

export function releasePointer(id: number): void {
  claimed.delete(id);
}

export function isPointerClaimed(id: number): boolean {
  return claimed.has(id);
}
