/** Screen colours offered to the user. */
export const colors = Object.freeze({
  red: '#ff0000',
  green: '#009933',
  blue: '#0047BB',
  black: '#000000',
  white: '#ffffff',
  grey: '#2e2e2e',
} as const);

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
