export * from './store';
export * from './palettes';
export * from './environment';
export * from './keyColour';
export * from './plateRecord';
export * from './startup';
