import { useLayoutEffect, useRef } from 'preact/hooks';

/**
 * The still: the capture's own canvas, mounted as it is, one canvas pixel per device pixel.
 * A resize drops it; until that is seen it is scaled to cover the window, centred.
 */
export function Still({ canvas }: { canvas: HTMLCanvasElement }) {
  const host = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    canvas.dataset.testid = 'still';
    Object.assign(canvas.style, {
      position: 'absolute',
      inset: '0',
      display: 'block',
      width: '100%',
      height: '100%',
      objectFit: 'cover',
      objectPosition: 'center',
    });
    host.current?.replaceChildren(canvas);
    return () => canvas.remove();
  }, [canvas]);
  // No box of its own: the canvas fills the screen as the live layers did.
  return <div ref={host} style={{ display: 'contents' }} />;
}
