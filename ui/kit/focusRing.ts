import { darkColors } from '../state';

/**
 * The focus ring of every control, for the page's style sheet (inline styles cannot say
 * `:focus-visible`): an accent outline when the focus came from the keyboard, none after a
 * pointer press, so a clicked screen stays a clean plate.
 */
export const focusRingCss =
  `:focus-visible{outline:2px solid ${darkColors.accent};outline-offset:2px}` + ':focus:not(:focus-visible){outline:none}';
