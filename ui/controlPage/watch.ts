import type { StationLink } from './client';
import type { Event } from './picture';

/** After a stream ends, the next try; a station that cannot prove the key is asked less often. */
export const retryMs = 1000;
export const unprovenRetryMs = 5000;

/**
 * Keeps a stream open to one station and reports what happens to it as the picture's events,
 * and each frame of its devices online by name, until the returned function is called: a
 * closed stream is opened again, so a station that restarts comes back by itself.
 */
export function watchStation(link: StationLink, report: (event: Event) => void, reportDevice: (name: string, event: Event) => void = () => {}): () => void {
  let stopStream: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  const open = () => {
    stopStream = link.follow(
      () => report({ kind: 'opened', at: Date.now() }),
      (state, devices) => {
        const at = Date.now();
        report({ kind: 'frame', state, at });
        for (const [name, shown] of devices) reportDevice(name, { kind: 'frame', state: shown, at });
      },
      (why) => {
        if (stopped) return;
        const lost = why && 'lost' in why ? why.lost : undefined;
        report(lost ? { kind: lost } : { kind: 'closed' });
        timer = setTimeout(open, lost === 'not proven' ? unprovenRetryMs : retryMs);
      },
    );
  };
  open();
  return () => {
    stopped = true;
    clearTimeout(timer);
    stopStream?.();
  };
}
