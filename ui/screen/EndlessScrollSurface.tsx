import { useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import type { MarkerPosition } from '../plate/layouts';
import type { ScrollAxis } from '../plate/values';
import {
  copyCount,
  copyPositions,
  createScrollThrottle,
  initialJumpDelayMs,
  middleOffset,
  recenterTarget,
} from './endlessScroll';
import { fill } from '../plate/styles';
import { TrackingIcon } from './TrackingIcon';

export interface EndlessScrollSurfaceProps {
  axis: ScrollAxis;
  /** The layout's positions, percentages of the window. */
  entries: readonly MarkerPosition[];
  /** Window size read when the main screen loaded; the copy spacing along `axis`. */
  width: number;
  height: number;
  /** The offset along `axis` each time the surface comes to rest. */
  onRest?: (offset: number) => void;
}

/** The host's native plate gives the picture back at this offset (detail.offset) along the axis. */
export const scrollToEvent = 'quillora:scroll-to';

/**
 * A natively scrolled field of nine copies of the layout over the background, which stays
 * put. It jumps to the middle copy shortly after it appears, and by two copies whenever the
 * view drifts towards an end, so scrolling never runs out and the picture never jumps.
 */
export function EndlessScrollSurface({ axis, entries, width, height, onRest }: EndlessScrollSurfaceProps) {
  const spacing = axis === 'vertical' ? height : width;
  const surface = useRef<HTMLDivElement>(null);
  const restRef = useRef(onRest);
  restRef.current = onRest;

  // Set up as the surface appears, not after its first paint, so the jump to the middle
  // copy comes 100 ms after the mode turned on even when that paint is slow.
  useLayoutEffect(() => {
    const element = surface.current;
    if (!element) return;
    const jump = setTimeout(() => move(element, axis, middleOffset(spacing)), initialJumpDelayMs);
    let frame = 0;
    const throttle = createScrollThrottle(
      (offset) => {
        const target = recenterTarget(offset, spacing);
        if (target === null) return;
        cancelAnimationFrame(frame);
        frame = requestAnimationFrame(() => move(element, axis, target));
      },
      undefined,
      (offset) => restRef.current?.(offset),
    );
    const current = () => (axis === 'vertical' ? element.scrollTop : element.scrollLeft);
    const onScroll = () => throttle.onScroll(current());
    // The plate stopped where the view already is: no scroll event will say it rests.
    const onScrollTo = (event: Event) => {
      const { offset } = (event as CustomEvent<{ offset: number }>).detail;
      if (offset === current()) restRef.current?.(offset);
      else move(element, axis, offset);
    };
    element.addEventListener('scroll', onScroll, { passive: true });
    window.addEventListener(scrollToEvent, onScrollTo);
    return () => {
      element.removeEventListener('scroll', onScroll);
      window.removeEventListener(scrollToEvent, onScrollTo);
      clearTimeout(jump);
      cancelAnimationFrame(frame);
      throttle.dispose();
    };
  }, [axis, spacing]);

  // Built once per layout; scrolling renders nothing, and glyph, size and colour changes
  // re-render the markers alone.
  const markers = useMemo(
    () =>
      copyPositions(entries, spacing, axis).map((position, i) => (
        <TrackingIcon key={i} position={position} index={i % entries.length} />
      )),
    [entries, spacing, axis],
  );

  const vertical = axis === 'vertical';
  return (
    <div
      ref={surface}
      data-testid="scroll-surface"
      style={{
        ...fill,
        overflowX: vertical ? 'hidden' : 'scroll',
        overflowY: vertical ? 'scroll' : 'hidden',
        overscrollBehavior: 'none',
        scrollbarWidth: 'none',
      }}
    >
      <div
        style={{
          position: 'relative',
          width: vertical ? '100%' : `${copyCount * width}px`,
          height: vertical ? `${copyCount * height}px` : '100%',
        }}
      >
        {markers}
      </div>
    </div>
  );
}

/** Jumps the surface to `offset` along its axis and to 0 across it. */
function move(element: HTMLElement, axis: ScrollAxis, offset: number) {
  element.scrollTo({ top: axis === 'vertical' ? offset : 0, left: axis === 'vertical' ? 0 : offset, behavior: 'instant' });
}

/** The window's inner size, read once by the main screen (zero while pre-rendering). */
export function readWindowSize(): { width: number; height: number } {
  return typeof window === 'undefined' ? { width: 0, height: 0 } : { width: window.innerWidth, height: window.innerHeight };
}
