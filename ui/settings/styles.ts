import type { JSX } from 'preact';
import { touchTargetSize } from '../kit/touchTarget';
import { darkColors, isMobileWeb } from '../state';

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

/** What the options say about a setting, beneath its controls. */
export const note: JSX.CSSProperties = { fontSize: '13px', color: darkColors.text, margin: '0 20px 10px' };

export const systemFont = "system-ui, -apple-system, 'Segoe UI', Roboto, Ubuntu, Cantarell, sans-serif";

/**
 * On a phone or tablet every control is at least a fingertip's 44 × 44 and the rows wrap to
 * the width of the phone; a desktop window keeps the mouse-sized layout.
 */
export const touch = isMobileWeb;

export const sliderHeight = touch ? `${touchTargetSize}px` : '40px';

/** A button that says what it does in words, outlined in the accent colour. */
export const textButton: JSX.CSSProperties = {
  padding: '8px 16px',
  minHeight: touch ? `${touchTargetSize}px` : undefined,
  borderRadius: '10px',
  border: `1px solid ${darkColors.accent}`,
  color: darkColors.accent,
  fontSize: '14px',
  fontWeight: 600,
};
