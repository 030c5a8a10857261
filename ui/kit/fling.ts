import { estimateVelocity, type PointerSample, type Velocity } from './velocity';

/** What the recogniser needs to know about one pointer event. */
export interface FlingPointer {
  id: number;
  /** "mouse", "touch" or "pen". */
  kind: string;
  /** The mouse button that went down (0 = left); ignored for touch and pen. */
  button: number;
  x: number;
  y: number;
  /** Milliseconds, from the event. */
  t: number;
}

export const flingTimeoutMs = 800;
export const flingMinSpeed = 700;
const cosLimit = Math.cos((15 * Math.PI) / 180);

/** Faster than 700 px/s and within 15 degrees of straight up (screen y points down). */
export function isUpwardFling(v: Velocity): boolean {
  const speed = Math.hypot(v.x, v.y);
  if (speed <= flingMinSpeed) return false;
  return -v.y / speed > cosLimit;
}

/**
 * Upward fling with exactly one pointer: a gesture starts when a pointer goes down while
 * idle, lasts at most 800 ms, and is recognised on a move or lift whose estimated velocity
 * qualifies. Driven by plain values so it can be tested without a browser; the caller
 * runs the timeout and reports it through `expire`.
 */
export class FlingRecognizer {
  private readonly down = new Set<number>();
  private tracking: { pointer: number; maxPointers: number; samples: PointerSample[] } | null = null;

  /** Returns true when a gesture started (the caller then arms the 800 ms timer). */
  pointerDown(p: FlingPointer): boolean {
    if (p.kind === 'mouse' && p.button !== 0) return false;
    this.down.add(p.id);
    if (this.tracking) {
      this.tracking.maxPointers = Math.max(this.tracking.maxPointers, this.down.size);
      return false;
    }
    this.tracking = { pointer: p.id, maxPointers: this.down.size, samples: [{ x: p.x, y: p.y, t: p.t }] };
    return true;
  }

  /** Returns true when this movement completes the fling. */
  pointerMove(p: FlingPointer): boolean {
    const g = this.tracking;
    if (!g || p.id !== g.pointer) return false;
    g.samples.push({ x: p.x, y: p.y, t: p.t });
    return this.check();
  }

  /** Returns true when the lift completes the fling; otherwise the gesture fails. */
  pointerUp(p: FlingPointer): boolean {
    this.down.delete(p.id);
    const g = this.tracking;
    if (!g || p.id !== g.pointer) return false;
    g.samples.push({ x: p.x, y: p.y, t: p.t });
    const recognised = this.check();
    this.tracking = null;
    return recognised;
  }

  pointerCancel(id: number): void {
    this.down.delete(id);
    if (this.tracking?.pointer === id) this.tracking = null;
  }

  /** The timer ran out, or the recogniser was switched off: drop the gesture. */
  expire(): void {
    this.tracking = null;
  }

  get active(): boolean {
    return this.tracking !== null;
  }

  private check(): boolean {
    const g = this.tracking!;
    if (g.maxPointers !== 1) return false;
    if (!isUpwardFling(estimateVelocity(g.samples))) return false;
    this.tracking = null;
    return true;
  }
}
