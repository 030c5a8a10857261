// What both capture benchmarks read in the page: each capture's own "quillora-capture"
// measure (reading the layout and painting the canvas), and when each still has reached the
// screen: the second animation frame after the still canvas was mounted, by which time the
// frame that shows it has been drawn.

/** Script run in the page once: records in `window.stillsShown` when each new still is shown. */
export const watchStills = `
  window.stillsShown = [];
  let last = null;
  new MutationObserver(() => {
    const still = document.querySelector('[data-testid="still"]');
    if (!still || still === last) return;
    last = still;
    requestAnimationFrame(() => requestAnimationFrame(() => window.stillsShown.push(performance.now())));
  }).observe(document.body, { childList: true, subtree: true });`;

/** Expression: how many stills have been shown so far. */
export const stillsShownCount = `window.stillsShown.length`;

/** Expression: for each capture, its own duration and the time from its start until its still was shown. */
export const captureTimes = `performance.getEntriesByName('quillora-capture').map((entry, i) => ({
    capture: entry.duration, shown: window.stillsShown[i] - entry.startTime }))`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => x.toFixed(1);

/** Table cells for one series of captures; the first is kept apart (it also loads the font into the canvas). */
export function captureCells(times) {
  const [first, ...rest] = times;
  const capture = rest.map((t) => t.capture);
  const shown = rest.map((t) => t.shown);
  return [ms(first.capture), ms(median(capture)), ms(Math.max(...capture)), ms(median(shown)), ms(Math.max(...shown))];
}

export const captureColumns = ['first ms', 'median ms', 'max ms', 'shown median ms', 'shown max ms'];
