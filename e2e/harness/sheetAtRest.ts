/**
 * A page expression, true once the settings sheet rests open: its top at half the window and
 * the hint gone. The hint goes when the sheet reports its rest, and only from then does a
 * Space close it; the opening move's last frames already come within half a pixel of the rest.
 */
export const sheetRestsOpen = `(() => {
  const sheet = document.querySelector('[data-testid="sheet"]');
  return sheet !== null && Math.abs(sheet.getBoundingClientRect().top - innerHeight / 2) < 0.5 &&
    document.querySelector('[data-testid="info-text"]') === null;
})()`;
