import { useEffect, useState } from 'preact/hooks';

/** How long a question "Remove …?" stays, untouched, before it falls back. */
export const confirmationWaitMs = 5000;

/**
 * The state of an action taken in two presses: `ask` puts the question, `answer` ends it
 * (the caller acts on a yes). Left alone, the question goes by itself, so a forgotten one
 * never leaves a single press away from the action.
 */
export function useConfirmation(waitMs = confirmationWaitMs) {
  const [asking, setAsking] = useState(false);
  useEffect(() => {
    if (!asking) return undefined;
    const timer = setTimeout(() => setAsking(false), waitMs);
    return () => clearTimeout(timer);
  }, [asking, waitMs]);
  return { asking, ask: () => setAsking(true), answer: () => setAsking(false) };
}
