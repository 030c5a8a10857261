import type { ComponentChildren, RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { darkColors } from '../state';
import { claimPointer, releasePointer } from './pointerClaim';
import { stopTouchStarts } from './stopTouchStarts';
import {
  animatedPosition, backdropOpacity, dragIntent, draggedTop, handleStripHeight, openTop, positionIndex,
  sheetAnimationMs, sheetFrame, settleTarget,
} from './sheetMotion';
import { estimateVelocity, type PointerSample } from './velocity';

/** What the sheet's owner can ask of it. */
export interface BottomSheetHandle {
  present(): void;
  close(): void;
}

export interface BottomSheetProps {
  sheetRef: RefObject<BottomSheetHandle | null>;
  /** Called when the sheet comes to rest at a new index: 0 open, −1 closed. */
  onChange: (index: number) => void;
  /** Stacking order of the backdrop and sheet within the page. */
  zIndex: number;
  /** The sheet's name as a dialog. */
  label: string;
  /** What the sheet covers: inert (out of reach of Tab and pointer) while the sheet is open. */
  underneath?: RefObject<HTMLElement | null>;
  children: ComponentChildren;
}

/** Marks the content's scroll area, which a downward content drag scrolls back first. */
export const sheetScrollAttribute = 'data-sheet-scroll';

const focusable = 'a[href], button:not([disabled]), input:not([disabled]), [tabindex]:not([tabindex="-1"])';

type Phase = 'closed' | 'presenting' | 'opening' | 'open' | 'closing' | 'dragging';

interface Drag {
  pointer: number;
  x0: number;
  y0: number;
  top0: number;
  byHandle: boolean;
  scroll: HTMLElement | null;
  scroll0: number;
  dragging: boolean;
  samples: PointerSample[];
}

const windowSize = () => ({ w: window.innerWidth, h: window.innerHeight });

/** Refs and setters the motion controller works through; all stable for the sheet's life. */
interface MotionDeps {
  sheetEl: RefObject<HTMLDivElement>;
  backdropEl: RefObject<HTMLDivElement>;
  underneath: RefObject<HTMLElement | null>;
  setMounted: (mounted: boolean) => void;
  onChange: (index: number) => void;
  h: number;
}

/**
 * The sheet's movement: timed moves, drags and rest reports. Its state changes every frame,
 * so it lives outside component state and paints by writing transforms directly.
 */
function createSheetMotion(deps: MotionDeps) {
  const { sheetEl, backdropEl, setMounted } = deps;
  const m = { phase: 'closed' as Phase, top: deps.h, h: deps.h, frame: 0, reported: -1, drag: null as Drag | null };

  const paint = () => {
    const index = positionIndex(m.top, m.h);
    if (sheetEl.current) sheetEl.current.style.transform = `translate3d(0, ${m.top}px, 0)`;
    if (backdropEl.current) {
      backdropEl.current.style.opacity = String(backdropOpacity(index));
      backdropEl.current.style.pointerEvents = index > -1 ? 'auto' : 'none';
    }
  };

  const report = (index: number) => {
    if (m.reported === index) return;
    m.reported = index;
    deps.onChange(index);
  };

  const stop = () => {
    cancelAnimationFrame(m.frame);
    m.frame = 0;
  };

  // A modal dialog from its opening move until its closing move starts: the focus goes in,
  // what it covers is inert, and on leaving the focus goes back where it was.
  let modal = false;
  let returnFocus: Element | null = null;
  const enterModal = () => {
    const sheet = sheetEl.current;
    if (modal || !sheet) return;
    modal = true;
    sheet.inert = false;
    if (deps.underneath.current) deps.underneath.current.inert = true;
    if (!sheet.contains(document.activeElement)) sheet.focus({ preventScroll: true });
  };
  const leaveModal = () => {
    if (!modal) return;
    modal = false;
    const sheet = sheetEl.current;
    if (deps.underneath.current) deps.underneath.current.inert = false;
    const focusInSheet = sheet?.contains(document.activeElement) ?? false;
    // The closing sheet is out of reach too, while it moves away.
    if (sheet) sheet.inert = true;
    // Only take the focus back from the sheet: a dialog above it (help) keeps its own.
    if (focusInSheet || document.activeElement === document.body) {
      if (returnFocus instanceof HTMLElement && returnFocus.isConnected) returnFocus.focus({ preventScroll: true });
      else if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    }
  };

  const animate = (to: 'open' | 'closed', start = performance.now()) => {
    stop();
    if (to === 'open') enterModal();
    else leaveModal();
    m.phase = to === 'open' ? 'opening' : 'closing';
    const from = m.top;
    const step = (now: number) => {
      const target = to === 'open' ? openTop(m.h) : m.h;
      const elapsed = Math.max(0, now - start);
      m.top = animatedPosition(from, target, elapsed);
      paint();
      if (elapsed < sheetAnimationMs) {
        m.frame = requestAnimationFrame(step);
        return;
      }
      m.frame = 0;
      if (to === 'open') {
        m.phase = 'open';
        report(0);
      } else {
        m.phase = 'closed';
        setMounted(false);
        report(-1);
      }
    };
    m.frame = requestAnimationFrame(step);
  };

  const endDrag = () => {
    const d = m.drag;
    if (!d) return;
    m.drag = null;
    releasePointer(d.pointer);
    window.removeEventListener('pointermove', onPointerMove);
    window.removeEventListener('pointerup', onPointerUp);
    window.removeEventListener('pointercancel', onPointerUp);
  };

  const present = () => {
    if (m.phase === 'presenting' || m.phase === 'opening' || m.phase === 'open') return;
    endDrag();
    if (m.phase === 'closed') {
      returnFocus = document.activeElement;
      m.phase = 'presenting';
      m.top = m.h;
      m.frame = requestAnimationFrame(() => {
        m.frame = 0;
        setMounted(true);
      });
      return;
    }
    animate('open');
  };

  const close = () => {
    if (m.phase === 'closing' || m.phase === 'closed') return;
    if (m.phase === 'presenting') {
      stop();
      m.phase = 'closed';
      return;
    }
    endDrag();
    animate('closed');
  };

  function onPointerMove(e: PointerEvent) {
    const d = m.drag;
    if (!d || e.pointerId !== d.pointer) return;
    d.samples.push({ x: e.clientX, y: e.clientY, t: e.timeStamp });
    const dx = e.clientX - d.x0;
    const dy = e.clientY - d.y0;
    if (!d.dragging) {
      const intent = dragIntent(dx, dy);
      if (intent === 'ignore') return endDrag();
      if (intent === 'undecided') return;
      d.dragging = true;
      claimPointer(d.pointer);
      stop();
      m.phase = 'dragging';
    }
    const open = openTop(m.h);
    let moved = dy;
    if (!d.byHandle && d.scroll) {
      // The panel scrolls back to its top before the sheet itself moves down.
      d.scroll.scrollTop = Math.max(0, d.scroll0 - dy);
      moved = Math.max(0, dy - d.scroll0);
    }
    m.top = draggedTop(d.top0 + moved, open, m.h, d.byHandle);
    paint();
  }

  function onPointerUp(e: PointerEvent) {
    const d = m.drag;
    if (!d || e.pointerId !== d.pointer) return;
    const dragging = d.dragging;
    d.samples.push({ x: e.clientX, y: e.clientY, t: e.timeStamp });
    endDrag();
    if (!dragging) return;
    const open = openTop(m.h);
    const contentHeldOpen = !d.byHandle && m.top <= open;
    const velocity = estimateVelocity(d.samples).y;
    const target = contentHeldOpen ? 'open' : settleTarget(d.top0, m.top - d.top0, velocity, open, m.h);
    animate(target);
  }

  const onSheetPointerDown = (e: PointerEvent) => {
    // The sheet takes the press: nothing beneath it (the gesture area) sees it.
    e.stopPropagation();
    if (m.drag || m.phase === 'closing' || m.phase === 'closed') return;
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    const target = e.target as Element;
    const scroll = sheetEl.current?.querySelector<HTMLElement>(`[${sheetScrollAttribute}]`) ?? null;
    m.drag = {
      pointer: e.pointerId,
      x0: e.clientX,
      y0: e.clientY,
      top0: m.top,
      byHandle: target.closest('[data-sheet-handle]') !== null,
      scroll,
      scroll0: scroll?.scrollTop ?? 0,
      dragging: false,
      samples: [{ x: e.clientX, y: e.clientY, t: e.timeStamp }],
    };
    window.addEventListener('pointermove', onPointerMove);
    window.addEventListener('pointerup', onPointerUp);
    window.addEventListener('pointercancel', onPointerUp);
  };

  const resize = (h: number) => {
    m.h = h;
    if (m.phase === 'open') m.top = openTop(h);
    else if (m.phase === 'closed' || m.phase === 'presenting') m.top = h;
    paint();
  };

  /**
   * The content has just been created, in this animation frame: the opening move starts
   * from below the window at this frame's time, so the time spent creating the content
   * does not delay the first step.
   */
  const contentCreated = () => {
    if (m.phase !== 'presenting') return;
    m.top = m.h;
    paint();
    const frameTime = document.timeline.currentTime;
    animate('open', typeof frameTime === 'number' ? frameTime : performance.now());
  };

  const dispose = () => {
    stop();
    endDrag();
    leaveModal();
  };

  /** Releasing Escape inside the sheet closes it, as it closes the help dialog. */
  const onSheetKeyUp = (e: KeyboardEvent) => {
    if (e.code === 'Escape') close();
  };

  /** Tab and Shift+Tab wrap around inside the sheet instead of leaving the page. */
  const onSheetKeyDown = (e: KeyboardEvent) => {
    const sheet = sheetEl.current;
    if (e.key !== 'Tab' || !sheet) return;
    const items = [...sheet.querySelectorAll<HTMLElement>(focusable)];
    const first = items[0];
    const last = items[items.length - 1];
    if (!first || !last) return;
    const at = document.activeElement;
    if (e.shiftKey && (at === first || at === sheet)) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && at === last) {
      e.preventDefault();
      first.focus();
    }
  };

  return { m, present, close, onSheetPointerDown, onSheetKeyUp, onSheetKeyDown, resize, contentCreated, dispose };
}

/**
 * Modal bottom sheet with one open position at half the window height. It moves by
 * transforming the whole laid-out sheet (no layout per frame); the backdrop's opacity
 * follows the position. The content exists from `present` until the sheet is closed.
 */
export function BottomSheet({ sheetRef, onChange, zIndex, label, underneath, children }: BottomSheetProps) {
  const [mounted, setMounted] = useState(false);
  const [size, setSize] = useState(() => (typeof window === 'undefined' ? { w: 0, h: 0 } : windowSize()));
  // The grab bar's width is taken from the window once, at start-up.
  const [barWidth] = useState(() => (typeof window === 'undefined' ? 0 : 0.075 * window.innerWidth));
  const sheetEl = useRef<HTMLDivElement>(null);
  const backdropEl = useRef<HTMLDivElement>(null);

  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const [motion] = useState(() =>
    createSheetMotion({
      sheetEl, backdropEl, underneath: underneath ?? { current: null }, setMounted, onChange: (i) => onChangeRef.current(i), h: size.h,
    }),
  );
  const m = motion.m;

  sheetRef.current = { present: motion.present, close: motion.close };

  // Content just created: start the opening move from below the window.
  useLayoutEffect(() => {
    if (mounted) motion.contentCreated();
  }, [mounted]);

  useEffect(() => {
    const resize = () => {
      const next = windowSize();
      motion.resize(next.h);
      setSize(next);
    };
    window.addEventListener('resize', resize);
    return () => {
      window.removeEventListener('resize', resize);
      motion.dispose();
    };
  }, []);

  if (!mounted) return null;
  const frame = sheetFrame(size.w);

  return (
    <div
      data-testid="sheet-layer"
      style={{ position: 'fixed', inset: 0, zIndex, overflow: 'hidden', pointerEvents: 'none' }}
      ref={stopTouchStarts}
    >
      <div
        ref={backdropEl}
        data-testid="sheet-backdrop"
        style={{ position: 'absolute', inset: 0, background: '#000', opacity: 0, pointerEvents: 'none', willChange: 'opacity' }}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={motion.close}
      />
      <div
        ref={sheetEl}
        data-testid="sheet"
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        onKeyUp={motion.onSheetKeyUp}
        onKeyDown={motion.onSheetKeyDown}
        style={{
          position: 'absolute',
          top: 0,
          left: `${frame.left}px`,
          width: `${frame.width}px`,
          height: '100%',
          background: darkColors.primary,
          borderTopLeftRadius: '12px',
          borderTopRightRadius: '12px',
          transform: `translate3d(0, ${m.top}px, 0)`,
          willChange: 'transform',
          pointerEvents: 'auto',
          userSelect: 'none',
          touchAction: 'none',
          // The dialog itself takes the focus on opening; the ring belongs to its controls.
          outline: 'none',
        }}
        onPointerDown={(e) => motion.onSheetPointerDown(e)}
      >
        <div
          data-sheet-handle
          style={{ padding: '10px', cursor: 'grab', display: 'flex', justifyContent: 'center' }}
        >
          <div style={{ width: `${barWidth}px`, height: '4px', borderRadius: '4px', background: 'rgba(0, 0, 0, 0.75)' }} />
        </div>
        <div style={{ height: `calc(50% - ${handleStripHeight}px)`, width: '100%' }}>{children}</div>
      </div>
    </div>
  );
}
