/** Longest name part of a saved picture, before its digest. */
export const plateFileStemMax = 64;

/**
 * The name part of a saved picture of `plate`: its layout, marker and key colour, as
 * "pattern1-add-on-009933". Only lower-case letters, digits and single hyphens, which every
 * file system and the host take as they are.
 */
export function plateFileStem(plate: { readonly [F in 'markersPattern' | 'iconName' | 'backgroundColor']: string }): string {
  const words = `${plate.markersPattern} ${plate.iconName} on ${plate.backgroundColor}`;
  const stem = words
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .slice(0, plateFileStemMax)
    .replace(/^-+|-+$/g, '');
  return stem === '' ? 'plate' : stem;
}

/**
 * "<stem>-<SHA-256 of the PNG>.png": the digest names the very pixels, as the shot log's
 * stills are named, so a saved picture and the log's still match by name. Without a digest
 * (a page the browser does not count as secure has no `crypto.subtle`) just "<stem>.png".
 */
export function plateFileName(stem: string, digestHex: string | null): string {
  return digestHex === null ? `${stem}.png` : `${stem}-${digestHex}.png`;
}

/** The SHA-256 of `bytes` in lower-case hexadecimal, or null where the browser offers none. */
export async function sha256Hex(bytes: Uint8Array<ArrayBuffer>, subtle: SubtleCrypto | null = globalThis.crypto?.subtle ?? null): Promise<string | null> {
  if (!subtle) return null;
  const digest = new Uint8Array(await subtle.digest('SHA-256', bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}
