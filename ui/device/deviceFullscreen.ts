/**
 * A device's fullscreen is the browser's own, which it grants only during a tap. Wanted from
 * the start (a joined device is there to show a plate) and whenever the hub or the page asks,
 * it is entered at the next tap; leaving it by the page's own button stops wanting it.
 */
export function createDeviceFullscreen(doc: Document, onChange: (on: boolean) => void, log: (line: string) => void) {
  let wanted = true;
  const isOn = () => doc.fullscreenElement !== null;
  // iPhone Safari has no Fullscreen API for pages.
  const enter = async () => {
    if (typeof doc.documentElement.requestFullscreen !== 'function') throw new Error('this browser has no fullscreen for pages');
    await doc.documentElement.requestFullscreen();
  };
  const leave = async () => {
    if (isOn()) await doc.exitFullscreen();
  };
  const onTap = () => {
    if (wanted && !isOn() && typeof doc.documentElement.requestFullscreen === 'function') enter().catch((error: unknown) => log(`quillora: fullscreen refused: ${String(error)}`));
  };
  for (const type of ['pointerup', 'touchend', 'keydown'] as const) doc.addEventListener(type, onTap, { capture: true });
  doc.addEventListener('fullscreenchange', () => onChange(isOn()));
  return {
    isOn,
    /** The page's own request (its button, the lock, the hub's messages through its handler). */
    async set(on: boolean): Promise<void> {
      wanted = on;
      if (!on) return leave();
      if (isOn()) return;
      try {
        await enter();
      } catch {
        throw new Error('fullscreen starts at the next tap on the screen');
      }
    },
    /**
     * The hub's wish, from its messages, kept for the next tap; the page's handler makes the
     * change itself, through `set`.
     */
    asked(on: boolean) {
      wanted = on;
    },
  };
}

export type DeviceFullscreen = ReturnType<typeof createDeviceFullscreen>;
