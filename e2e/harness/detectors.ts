import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import type { Picture } from './browser';

/**
 * The field's own detectors (Debian's python3-apriltag and OpenCV) run on a picture, through
 * Debian's interpreter: another python3 earlier on PATH may lack those modules.
 */
const python = '/usr/bin/python3';
const script = join(import.meta.dirname, 'detect.py');

/** The picture in grey levels (ITU-R BT.601 weights, as the detectors' own conversion) as a binary PGM. */
export function toPgm(picture: Picture): Buffer {
  const header = Buffer.from(`P5\n${picture.width} ${picture.height}\n255\n`, 'latin1');
  const grey = Buffer.alloc(picture.width * picture.height);
  for (let y = 0; y < picture.height; y += 1) {
    for (let x = 0; x < picture.width; x += 1) {
      const [r, g, b] = picture.at(x, y);
      grey[y * picture.width + x] = Math.round(0.299 * r + 0.587 * g + 0.114 * b);
    }
  }
  return Buffer.concat([header, grey]);
}

const run = (picture: Picture, args: string[]): unknown =>
  JSON.parse(execFileSync(python, [script, ...args], { input: toPgm(picture), maxBuffer: 16 << 20 }).toString('utf8'));

export interface TagDetection {
  id: number;
  center: [number, number];
  /** Left-bottom, right-bottom, right-top, left-top of the tag's black square. */
  corners: [number, number][];
  hamming: number;
}

/** Every tag36h11 tag the AprilTag detector finds. */
export function detectTags(picture: Picture): TagDetection[] {
  return run(picture, ['tags']) as TagDetection[];
}

/** OpenCV's chessboard corners (cols × rows inner corners), refined to sub-pixel; null when not found. */
export function detectChessboard(picture: Picture, cols: number, rows: number): [number, number][] | null {
  const result = run(picture, ['chessboard', String(cols), String(rows)]) as { found: boolean; corners: [number, number][] };
  return result.found ? result.corners : null;
}
