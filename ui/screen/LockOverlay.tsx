import { fill } from '../plate/styles';

/**
 * A transparent layer over the whole screen that takes every click and touch aimed at the
 * layers beneath it while the screen is locked.
 */
export function LockOverlay() {
  return (
    <div
      data-lock-overlay=""
      style={{ ...fill, zIndex: 50 }}
    />
  );
}
