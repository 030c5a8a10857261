import type { JSX } from 'preact';
import { darkColors } from '../state';

/** Section titles of the options panel and the layout picker. */
export const modalTitle: JSX.CSSProperties = {
  fontSize: '14px',
  fontWeight: 'bold',
  color: darkColors.accent,
  margin: '10px 0 10px 20px',
};

/** Rows of swatches and buttons: spread evenly with equal space around each. */
export const spreadRow: JSX.CSSProperties = {
  display: 'flex',
  flexDirection: 'row',
  justifyContent: 'space-around',
  alignItems: 'center',
  padding: '10px 0',
};

export const systemFont = "system-ui, -apple-system, 'Segoe UI', Roboto, Ubuntu, Cantarell, sans-serif";
