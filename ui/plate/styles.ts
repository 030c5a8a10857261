import type { JSX } from 'preact';

/** A box that fills its positioned parent, edge to edge. */
export const fill: JSX.CSSProperties = {
  position: 'absolute',
  top: 0,
  right: 0,
  bottom: 0,
  left: 0,
  width: '100%',
  height: '100%',
};

/** The system's user-interface font, for every text of the interface. */
export const systemFont = 'system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif';
