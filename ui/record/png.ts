const pngDataPrefix = 'data:image/png;base64,';

/**
 * A still as a PNG file in base64: lossless, one pixel per device pixel; null when encoding
 * fails. The data address carries base64 already; going through `toBlob` and
 * `Blob.arrayBuffer` instead leaves about 1.5 KB behind in WebKit's web process at each still,
 * which over a shooting day of stills is a steady climb.
 */
export function pngBase64Of(still: Pick<HTMLCanvasElement, 'toDataURL'>): string | null {
  const address = still.toDataURL('image/png');
  return address.startsWith(pngDataPrefix) && address.length > pngDataPrefix.length
    ? address.slice(pngDataPrefix.length)
    : null;
}

/** The bytes of base64 text. */
export function bytesOfBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let at = 0; at < binary.length; at += 1) bytes[at] = binary.charCodeAt(at);
  return bytes;
}
