import { palette } from '../plate/values';

type Swatch = (typeof palette)[number];

/** Screen colours offered to the user, by name. */
export const colors = Object.freeze(Object.fromEntries(palette.map(({ name, colour }) => [name, colour]))) as {
  readonly [S in Swatch as S['name']]: S['colour'];
};

/** The interface's own dark theme. */
export const darkColors = Object.freeze({
  primary: '#20232a',
  secondary: '#0c0d10',
  text: '#f5f5f5',
  icon: '#f5f5f5',
  accent: '#aceb1e',
  black: '#000000',
  white: '#ffffff',
} as const);
