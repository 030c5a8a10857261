/** The smallest box a fingertip hits reliably, in CSS pixels: every control on a phone is at least this. */
export const touchTargetSize = 44;
