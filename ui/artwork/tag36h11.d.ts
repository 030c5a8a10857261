declare module 'virtual:tag36h11' {
  /** Cells along each side of a tag, its one-cell quiet zone included. */
  export const side: number;
  /**
   * One rule per cell, row by row: -1 always light, -2 always dark, otherwise the code bit
   * (counted from the least significant) that makes the cell light when set.
   */
  export const cells: readonly number[];
  /** The family's codes in id order, as many as the largest layout has markers. */
  export const codes: readonly number[];
}
