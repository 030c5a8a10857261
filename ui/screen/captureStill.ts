import { useEffect, useMemo, useRef } from 'preact/hooks';
import type { RefObject } from 'preact';
import { scrollOf } from '../plate/plateRecord';
import { quilloraState, setQuilloraState, type Change, type Store } from '../state';
import { paintCapture, readCaptureScene } from './captureRenderer';

/** Delay from the sheet coming to rest closed to the capture. */
export const captureDelayMs = 100;
/**
 * Delay from a change made without the sheet (a controller's message, a new window size) to
 * the capture. Such changes come in runs (a fader, a window dragged larger), and the capture
 * costs a plate about twice the processor time of drawing the change: waiting for the run to
 * end lets the change itself reach the screen first, on every plate of a set.
 */
export const settledCaptureDelayMs = 500;
/** Name of the performance measure each capture leaves behind (read by the benchmark). */
export const captureMeasure = 'quillora-capture';
/**
 * How many capture measures the page's timeline holds: the browser keeps every measure until
 * it is cleared, and a day of shooting takes a still at each of hundreds of sheet closings.
 */
export const captureMeasuresKept = 100;

type Timeline = Pick<Performance, 'measure' | 'getEntriesByName' | 'clearMeasures'>;

/** Leaves the measure of a capture begun at `start`; beyond the kept number it starts afresh. */
export function measureCapture(start: number, timeline: Timeline = performance): void {
  if (timeline.getEntriesByName(captureMeasure, 'measure').length >= captureMeasuresKept) {
    timeline.clearMeasures(captureMeasure);
  }
  timeline.measure(captureMeasure, { start });
}

/** How one capture is carried out; split out so the rules around it can be tested alone. */
export interface CaptureSteps<Still> {
  store: Pick<Store, 'snapshot' | 'version'>;
  write: (still: Still) => void;
  /** Frees a still that is dropped before it was written. */
  release: (still: Still) => void;
  /** Renders the container, or null when it is gone (a still is shown). */
  render: () => Promise<Still> | null;
  log: (line: string) => void;
}

/**
 * Takes one still. Nothing is taken while a scrolling mode is on or when the live layers
 * are gone; a result is dropped when any setting changed while it was being made, so a
 * still never outlives the settings it shows; a failure leaves one log line and the live
 * layers.
 */
export async function runCapture<Still>(steps: CaptureSteps<Still>): Promise<void> {
  if (scrollOf(steps.store.snapshot()) !== 'none') return;
  const version = steps.store.version();
  try {
    const rendering = steps.render();
    if (rendering === null) return;
    const still = await rendering;
    if (steps.store.version() !== version) {
      steps.release(still);
      return;
    }
    steps.write(still);
  } catch (error) {
    steps.log(`Failed to capture screen: ${String(error)}`);
  }
}

/**
 * Draws the capture container onto a canvas at device-pixel resolution. The canvas itself
 * is the still: it is lossless, and it is shown without being encoded or decoded again.
 */
async function renderContainer(container: HTMLElement): Promise<HTMLCanvasElement> {
  const started = performance.now();
  const scene = readCaptureScene(container, quilloraState.snapshot());
  if (scene.width <= 0 || scene.height <= 0) throw new Error('the screen has no size');
  if (scene.glyph?.kind === 'font') await document.fonts.load(scene.glyph.font, scene.glyph.char);
  const pictures = await decodePictures(scene.markers.map((marker) => marker.picture));
  const ratio = window.devicePixelRatio || 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(scene.width * ratio);
  canvas.height = Math.round(scene.height * ratio);
  const context = canvas.getContext('2d', { alpha: false });
  if (!context) throw new Error('no 2D canvas context');
  paintCapture(context, scene, ratio, pictures);
  measureCapture(started);
  return canvas;
}

/** The markers' own pictures, decoded, by address. */
async function decodePictures(addresses: readonly (string | null)[]): Promise<Map<string, HTMLImageElement>> {
  const pictures = new Map<string, HTMLImageElement>();
  for (const address of new Set(addresses)) {
    if (address === null) continue;
    const image = new Image();
    image.src = address;
    await image.decode();
    pictures.set(address, image);
  }
  return pictures;
}

/** Captures the container, if it is still on the page, into the store's still. */
export function captureStill(container: HTMLElement | null): Promise<void> {
  return runCapture({
    store: quilloraState,
    write: (still) => setQuilloraState({ cachedStill: still }),
    release: releaseStill,
    render: () => (container?.isConnected ? renderContainer(container) : null),
    log: (line) => console.error(line),
  });
}

/**
 * The plate exactly as the screen shows it, one pixel per device pixel: the still when one
 * is up, otherwise a still made now from the live layers (what closing the sheet would show).
 * A scrolling plate has no single picture: null, as when there is no screen.
 */
export async function shownStill(container: HTMLElement | null): Promise<HTMLCanvasElement | null> {
  const now = quilloraState.snapshot();
  if (scrollOf(now) !== 'none') return null;
  const { cachedStill } = now;
  if (cachedStill !== null) return cachedStill;
  return container?.isConnected ? renderContainer(container) : null;
}

/**
 * Frees the pixels of a still the moment it is dropped. Left to garbage collection, a few
 * dropped stills (33 MB each at 3840 × 2160) stay in memory at any time.
 */
function releaseStill(still: HTMLCanvasElement): void {
  still.width = 0;
  still.height = 0;
}

/** Releases each still the store drops. */
export function releaseDroppedStill(changes: readonly Change[]): void {
  for (const { field, previous } of changes) {
    if (field === 'cachedStill' && previous !== null) releaseStill(previous as HTMLCanvasElement);
  }
}

/** The main screen's capture trigger. */
export interface ScreenCapture {
  /** Runs `captureStill` on the capture container `delayMs` from now, putting off one already due. */
  schedule: (delayMs?: number) => void;
  /** Whether a capture is waiting for its time or being made. */
  underway: () => boolean;
}

/**
 * The capture trigger of the main screen. The timer dies with the screen, and each dropped
 * still is released.
 */
export function useScreenCapture(containerRef: RefObject<HTMLElement>): ScreenCapture {
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const underway = useRef(0);
  useEffect(() => () => clearTimeout(timer.current), []);
  useEffect(() => quilloraState.subscribe(releaseDroppedStill), []);
  return useMemo(
    () => ({
      schedule: (delayMs = captureDelayMs) => {
        if (timer.current === undefined) underway.current += 1;
        clearTimeout(timer.current);
        timer.current = setTimeout(() => {
          timer.current = undefined;
          void captureStill(containerRef.current).finally(() => (underway.current -= 1));
        }, delayMs);
      },
      underway: () => underway.current > 0,
    }),
    [containerRef],
  );
}
