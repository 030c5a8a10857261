export * from './store';
export * from './palettes';
export * from './environment';
export * from './startup';
