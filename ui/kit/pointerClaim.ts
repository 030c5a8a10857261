/**
 * Pointers that the settings sheet has taken over for a drag. A control that was tracking
 * the same pointer (a slider under the press) stops following it once it is claimed here.
 */
const claimed = new Set<number>();

export function claimPointer(id: number): void {
  claimed.add(id);
}

export function releasePointer(id: number): void {
  claimed.delete(id);
}

export function isPointerClaimed(id: number): boolean {
  return claimed.has(id);
}
