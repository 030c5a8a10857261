import { useCallback, useEffect, useRef } from 'preact/hooks';
import type { RefObject } from 'preact';
import { quilloraState, setQuilloraState, type Store } from '../state';
import { paintCapture, readCaptureScene } from './captureRenderer';

/** Delay from the sheet coming to rest closed to the capture. */
export const captureDelayMs = 100;
/** Name of the performance measure each capture leaves behind (read by the benchmark). */
export const captureMeasure = 'quillora-capture';

/** How one capture is carried out; split out so the rules around it can be tested alone. */
export interface CaptureSteps {
  store: Pick<Store, 'snapshot' | 'version'>;
  write: (uri: string) => void;
  /** Renders and encodes the container, or null when it is gone (a still is shown). */
  render: () => Promise<string> | null;
  log: (line: string) => void;
}

/**
 * Takes one still. Nothing is taken while a scrolling mode is on or when the live layers
 * are gone; a result is dropped when any setting changed while it was being made, so a
 * still never outlives the settings it shows; a failure leaves one log line and the live
 * layers.
 */
export async function runCapture(steps: CaptureSteps): Promise<void> {
  const { infiniteScroll, infiniteScrollHorizontal } = steps.store.snapshot();
  if (infiniteScroll || infiniteScrollHorizontal) return;
  const version = steps.store.version();
  try {
    const rendering = steps.render();
    if (rendering === null) return;
    const uri = await rendering;
    if (steps.store.version() !== version) return;
    steps.write(uri);
  } catch (error) {
    steps.log(`Failed to capture screen: ${String(error)}`);
  }
}

/** Draws the capture container onto a canvas at device-pixel resolution and encodes it. */
async function renderContainer(container: HTMLElement): Promise<string> {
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
  const uri = await encodePng(canvas);
  performance.measure(captureMeasure, { start: started });
  return uri;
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

/** The still is lossless: the key colour and the marker edges are exactly the live ones. */
function encodePng(canvas: HTMLCanvasElement): Promise<string> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (!blob) return reject(new Error('the PNG encoder gave nothing'));
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.onerror = () => reject(reader.error ?? new Error('reading the PNG failed'));
      reader.readAsDataURL(blob);
    }, 'image/png');
  });
}

/** Captures the container, if it is still on the page, into the store's still. */
export function captureStill(container: HTMLElement | null): Promise<void> {
  return runCapture({
    store: quilloraState,
    write: (uri) => setQuilloraState({ cachedScreenUri: uri }),
    render: () => (container?.isConnected ? renderContainer(container) : null),
    log: (line) => console.error(line),
  });
}

/**
 * The capture trigger of the main screen: `scheduleCapture` runs `captureStill` on the
 * capture container `captureDelayMs` later. The timer dies with the screen.
 */
export function useScreenCapture(containerRef: RefObject<HTMLElement>): () => void {
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  return useCallback(() => {
    clearTimeout(timer.current);
    timer.current = setTimeout(() => void captureStill(containerRef.current), captureDelayMs);
  }, [containerRef]);
}
