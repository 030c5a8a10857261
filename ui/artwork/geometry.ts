/**
 * Vector artwork as plain data: every glyph is a list of filled outlines in a 375 × 375 view
 * box, y downwards, drawn in order (a later shape over an earlier one) and limited to the
 * view box. Outlines are SVG path data, so the same numbers feed an <svg> and a canvas
 * (`new Path2D(d)`).
 */
export interface Shape {
  readonly d: string;
  readonly fill: string;
}

export const viewBoxSide = 375;

type Point = readonly [number, number];

const num = (n: number) => String(Math.round(n * 10000) / 10000);
const pt = ([x, y]: Point) => `${num(x)} ${num(y)}`;

function polygon(points: readonly Point[]): string {
  return `M${points.map(pt).join('L')}Z`;
}

/**
 * A clockwise polygon whose corners listed in `rounded` are rounded with radius r (all of
 * them right angles turning clockwise, so a quarter arc with the sweep flag set fits).
 */
function roundedPolygon(points: readonly Point[], rounded: ReadonlySet<number>, r: number): string {
  const towards = (from: Point, to: Point): Point => {
    const length = Math.hypot(to[0] - from[0], to[1] - from[1]);
    return [from[0] + ((to[0] - from[0]) * r) / length, from[1] + ((to[1] - from[1]) * r) / length];
  };
  const parts = points.map((p, i) => {
    if (!rounded.has(i)) return `L${pt(p)}`;
    const before = towards(p, points[(i + points.length - 1) % points.length]);
    const after = towards(p, points[(i + 1) % points.length]);
    return `L${pt(before)}A${num(r)} ${num(r)} 0 0 1 ${pt(after)}`;
  });
  return `M${parts.join('').slice(1)}Z`;
}

/** A plus sign centred at (cx, cy): bars `thickness` wide and `length` long, clockwise outline. */
function plusPoints(cx: number, cy: number, length: number, thickness: number): Point[] {
  const h = thickness / 2;
  const l = length / 2;
  return [
    [cx - h, cy - l], [cx + h, cy - l], [cx + h, cy - h], [cx + l, cy - h],
    [cx + l, cy + h], [cx + h, cy + h], [cx + h, cy + l], [cx - h, cy + l],
    [cx - h, cy + h], [cx - l, cy + h], [cx - l, cy - h], [cx - h, cy - h],
  ];
}

const barEnds = new Set([0, 1, 3, 4, 6, 7, 9, 10]);

function rect(x1: number, y1: number, x2: number, y2: number): string {
  return polygon([[x1, y1], [x2, y1], [x2, y2], [x1, y2]]);
}

function circle(cx: number, cy: number, r: number): string {
  return `M${pt([cx - r, cy])}A${num(r)} ${num(r)} 0 1 1 ${pt([cx + r, cy])}A${num(r)} ${num(r)} 0 1 1 ${pt([cx - r, cy])}Z`;
}

/** A ring: the outer circle one way round, the inner the other, so the middle stays empty. */
function ring(cx: number, cy: number, outer: number, inner: number): string {
  const back = `M${pt([cx - inner, cy])}A${num(inner)} ${num(inner)} 0 1 0 ${pt([cx + inner, cy])}A${num(inner)} ${num(inner)} 0 1 0 ${pt([cx - inner, cy])}Z`;
  return circle(cx, cy, outer) + back;
}

const black = '#000000';
const white = '#ffffff';

/**
 * One quadrant of the round glyph: a quarter arc of radius 187.05 whose centre sits 0.45
 * from the middle towards the quadrant, closed along the quadrant's inner sides.
 */
function quadrant(sx: 1 | -1, sy: 1 | -1): string {
  const mid = viewBoxSide / 2;
  const r = 187.05;
  const c: Point = [mid + 0.45 * sx, mid + 0.45 * sy];
  const onX: Point = [c[0] + sx * r, c[1]];
  const onY: Point = [c[0], c[1] + sy * r];
  const sweep = sx * sy > 0 ? 1 : 0;
  return `M${pt([mid, mid])}L${pt([onX[0], mid])}L${pt(onX)}A${num(r)} ${num(r)} 0 0 ${sweep} ${pt(onY)}L${pt([mid, onY[1]])}Z`;
}

/** Disc in four quadrants: black top-left and bottom-right, white top-right and bottom-left. */
export const trackingRound: readonly Shape[] = [
  { d: quadrant(-1, -1), fill: black },
  { d: quadrant(1, 1), fill: black },
  { d: quadrant(1, -1), fill: white },
  { d: quadrant(-1, 1), fill: white },
];

const cornerPlus = (cx: number, cy: number) => roundedPolygon(plusPoints(cx, cy, 52.558, 9.73), barEnds, 0.973);

/**
 * Black square, white disc, black triangle ring with a centre cross, white plus signs at
 * top-right and bottom-left and white arrowheads at top-left and bottom-right.
 */
export const trackingSquare: readonly Shape[] = [
  { d: rect(-37.5, -37.5, 412.5, 412.5), fill: black },
  { d: circle(187.547, 187.547, 173.625), fill: white },
  { d: cornerPlus(337.498, 37.498), fill: white },
  { d: cornerPlus(37.498, 337.498), fill: white },
  { d: polygon([[12.286, 12.078], [32.71, 63.777], [63.986, 32.504]]), fill: white },
  { d: polygon([[362.711, 362.918], [342.285, 311.219], [311.011, 342.492]]), fill: white },
  { d: polygon([[187.5, 13.922], [37.57, 273.48], [337.43, 273.48]]), fill: black },
  { d: polygon([[187.496, 81.227], [95.88, 239.91], [279.114, 239.91]]), fill: white },
  { d: rect(147.594, 179.201, 227.094, 187.745), fill: black },
  { d: rect(183.056, 143.738, 191.6, 223.238), fill: black },
];

/** Fixed accent green of the layout previews. */
const previewGreen = '#aceb1e';
const previewCross = ([x, y]: Point): Shape => ({ d: polygon(plusPoints(x, y, 59.988, 5.37)), fill: previewGreen });

const previewCorners: Point[] = [[67.5, 67.5], [307.5, 67.5], [307.5, 307.5], [67.5, 307.5]];
const previewGrid = [67.5, 187.5, 307.5].flatMap((y) => [67.5, 187.5, 307.5].map((x): Point => [x, y]));

/** Preview glyphs of the layouts the picker offers: one cross per marker. */
export const layoutPreviews = {
  pattern1: previewCorners.map(previewCross),
  pattern2: [...previewCorners, [187.5, 187.5] as Point].map(previewCross),
  pattern3: ([[135, 135], [240, 135], [240, 240], [135, 240]] as Point[]).map(previewCross),
  pattern4: [...previewCorners, [187.5, 187.5], [127.5, 127.5], [247.5, 127.5], [247.5, 247.5], [127.5, 247.5]].map((p) =>
    previewCross(p as Point),
  ),
  pattern5: previewGrid.map(previewCross),
  // No markers: a ring crossed by a bar, in the crosses' green.
  none: [
    { d: ring(187.5, 187.5, 120, 105), fill: previewGreen },
    { d: polygon([[98.6, 265.1], [265.1, 98.6], [276.4, 109.9], [109.9, 276.4]]), fill: previewGreen },
  ],
} as const satisfies Record<string, readonly Shape[]>;

/** Preview of the checkerboard chart: 2 × 2 cells, black top-left. */
export const checkerboardPreview: readonly Shape[] = [
  { d: rect(0, 0, 375, 375), fill: white },
  { d: rect(0, 0, 187.5, 187.5), fill: black },
  { d: rect(187.5, 187.5, 375, 375), fill: black },
];

/** Preview of the grid chart: black with white lines making 3 × 3 cells. */
export const gridPreview: readonly Shape[] = [
  { d: rect(0, 0, 375, 375), fill: black },
  ...[0, 120, 245, 365].flatMap((at) => [
    { d: rect(at, 0, at + 10, 375), fill: white },
    { d: rect(0, at, 375, at + 10), fill: white },
  ]),
];
