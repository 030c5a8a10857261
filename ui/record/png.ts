/** Bytes as base64, a slice at a time (one call per byte would overflow the stack). */
export function base64Of(bytes: Uint8Array): string {
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text);
}

/** A still as PNG file bytes: lossless, one pixel per device pixel; null when encoding fails. */
export function pngBytesOf(still: HTMLCanvasElement): Promise<Uint8Array<ArrayBuffer> | null> {
  return new Promise((done) =>
    still.toBlob((blob) => {
      if (!blob) done(null);
      else void blob.arrayBuffer().then((buffer) => done(new Uint8Array(buffer)));
    }, 'image/png'),
  );
}
