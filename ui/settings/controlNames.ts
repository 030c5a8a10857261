import { palette } from '../plate/values';

/**
 * Accessible names of the settings sheet's controls. A control that sets a value is named
 * "<setting>: <value>" ("Background: green", "Marker type: cross"); one that opens more
 * ends in "…" ("Custom background colour…"); an action is a verb ("Scroll vertically").
 * The names say what a control does, not what its face shows ("cross", not "close").
 */

const colourWords: Readonly<Record<string, string>> = Object.fromEntries(palette.map(({ name, colour }) => [colour, name]));

/** The colour rows of the options panel. */
export type ColourRow = 'background' | 'marker';

const rowWords: Readonly<Record<ColourRow, { setting: string; custom: string }>> = {
  background: { setting: 'Background', custom: 'Custom background colour…' },
  marker: { setting: 'Marker colour', custom: 'Custom marker colour…' },
};

/** A swatch of a colour row: "Background: green", or "Custom marker colour…" for "custom". */
export function swatchName(row: ColourRow, colour: string): string {
  if (colour === 'custom') return rowWords[row].custom;
  return `${rowWords[row].setting}: ${colourWords[colour] ?? colour}`;
}

const markerTypeWords: Readonly<Record<string, string>> = {
  add: 'plus',
  close: 'cross',
  ellipse: 'dot',
  square: 'square tracking mark',
  round: 'round tracking mark',
  tag: 'AprilTag',
};

export function markerTypeName(iconName: string): string {
  return `Marker type: ${markerTypeWords[iconName] ?? iconName}`;
}

const layoutWords: Readonly<Record<string, string>> = {
  pattern1: 'four corners',
  pattern2: 'four corners and centre',
  pattern3: 'four inner points',
  pattern4: 'corners, centre and inner square',
  pattern5: 'five by five grid',
  none: 'no markers',
};

export function layoutName(id: string): string {
  return `Layout: ${layoutWords[id] ?? id}`;
}

export const scrollSwitchNames = { vertical: 'Scroll vertically', horizontal: 'Scroll horizontally' } as const;

export const markerSizeName = 'Marker size';

/** Value text of the size slider: whole logical pixels are what a person can judge. */
export function markerSizeText(size: number): string {
  return `${Math.round(size)} px`;
}

export const closeOptionsName = 'Close options';

/** The settings sheet as a dialog. */
export const optionsDialogName = 'Options';

export const hueSaturationName = 'Hue and saturation';

export function hueSaturationText(hue: number, saturation: number): string {
  return `hue ${Math.round(hue)}°, saturation ${Math.round(saturation)}%`;
}

export const brightnessName = 'Brightness';

export function brightnessText(brightness: number): string {
  return `${Math.round(brightness)}%`;
}
