/** One pointer position with its time in milliseconds. */
export interface PointerSample {
  x: number;
  y: number;
  t: number;
}

export interface Velocity {
  x: number;
  y: number;
}

const horizonMs = 300;
const maxGapMs = 40;
const maxSamples = 20;
const minSamples = 3;

/**
 * The samples that still describe the current movement, newest first: each at most 300 ms
 * older than the newest and no more than 40 ms older than the one after it, 20 at most.
 */
export function recentSamples(samples: readonly PointerSample[]): PointerSample[] {
  const picked: PointerSample[] = [];
  const newest = samples[samples.length - 1];
  if (!newest) return picked;
  for (let i = samples.length - 1; i >= 0 && picked.length < maxSamples; i--) {
    const sample = samples[i]!;
    const newer = picked[picked.length - 1];
    if (newest.t - sample.t > horizonMs) break;
    if (newer && newer.t - sample.t > maxGapMs) break;
    picked.push(sample);
  }
  return picked;
}

/**
 * Least-squares fit of value = b0 + b1·t + b2·t² with equal weights, by QR decomposition
 * (modified Gram-Schmidt). Returns b1, or null when the times cannot support the fit.
 */
function slope(times: readonly number[], values: readonly number[]): number | null {
  const m = times.length;
  const columns = [times.map(() => 1), times.map((t) => t), times.map((t) => t * t)];
  const q: number[][] = [];
  const r: number[][] = [
    [0, 0, 0],
    [0, 0, 0],
    [0, 0, 0],
  ];
  for (let j = 0; j < 3; j++) {
    const v = [...columns[j]!];
    for (let i = 0; i < j; i++) {
      const dot = v.reduce((sum, vk, k) => sum + vk * q[i]![k]!, 0);
      r[i]![j] = dot;
      for (let k = 0; k < m; k++) v[k]! -= dot * q[i]![k]!;
    }
    const norm = Math.sqrt(v.reduce((sum, vk) => sum + vk * vk, 0));
    if (norm < 1e-6) return null;
    r[j]![j] = norm;
    q.push(v.map((vk) => vk / norm));
  }
  // Solve R·b = Qᵀ·values from the bottom row up.
  const qty = q.map((row) => row.reduce((sum, qk, k) => sum + qk * values[k]!, 0));
  const b = [0, 0, 0];
  for (let i = 2; i >= 0; i--) {
    let sum = qty[i]!;
    for (let j = i + 1; j < 3; j++) sum -= r[i]![j]! * b[j]!;
    b[i] = sum / r[i]![i]!;
  }
  return b[1]!;
}

/**
 * Pointer velocity in px/s from movement samples given oldest first: a degree-2
 * least-squares fit over the recent samples, time relative to the newest. Zero with fewer
 * than three recent samples or when the fit is degenerate.
 */
export function estimateVelocity(samples: readonly PointerSample[]): Velocity {
  const recent = recentSamples(samples);
  if (recent.length < minSamples) return { x: 0, y: 0 };
  const newestT = recent[0]!.t;
  const times = recent.map((s) => s.t - newestT);
  const vx = slope(times, recent.map((s) => s.x));
  const vy = slope(times, recent.map((s) => s.y));
  if (vx === null || vy === null) return { x: 0, y: 0 };
  return { x: vx * 1000, y: vy * 1000 };
}
