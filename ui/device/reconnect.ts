/** The pauses before each new try to reach the hub, in milliseconds; after them, every 5 s. */
const firstPausesMs = [250, 500, 1000, 2000, 4000] as const;
const longestPauseMs = 5000;

/** The pause before try `attempt` (0 for the first after the socket was lost). */
export function reconnectPauseMs(attempt: number): number {
  return firstPausesMs[attempt] ?? longestPauseMs;
}
