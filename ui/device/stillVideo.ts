import { markKeptAwake, type WakeLock } from '../controls/useWakeLock';

/**
 * Keeps a phone's screen awake where the Screen Wake Lock API is refused (a page served over
 * plain HTTP): a muted, inline, looping video of one still frame, playing. Browsers keep the
 * screen on for a playing video; the frame comes from a canvas in the page, so there is no
 * file to fetch, and a canvas stream is a media stream, which Chromium keeps the screen on
 * for at any size. The video is one device pixel, transparent, in a corner.
 */
export function createStillVideo(doc: Document) {
  const canvas = doc.createElement('canvas');
  canvas.width = 2;
  canvas.height = 2;
  const video = doc.createElement('video');
  video.muted = true;
  video.loop = true;
  video.playsInline = true;
  video.setAttribute('playsinline', '');
  video.setAttribute('aria-hidden', 'true');
  video.dataset.testid = 'keep-awake-video';
  Object.assign(video.style, { position: 'fixed', right: '0', bottom: '0', width: '1px', height: '1px', opacity: '0', pointerEvents: 'none' });
  let stream: MediaStream | null = null;
  return {
    /** Starts the video; resolves once it plays (a browser may refuse until a tap). */
    async start(): Promise<void> {
      if (!stream) {
        stream = canvas.captureStream();
        // The one frame: drawn after the stream exists, so the stream carries it.
        const context = canvas.getContext('2d');
        if (context) {
          context.fillStyle = '#000000';
          context.fillRect(0, 0, canvas.width, canvas.height);
        }
        video.srcObject = stream;
      }
      if (!video.isConnected) doc.body.append(video);
      await video.play();
    },
    stop() {
      video.pause();
      video.remove();
    },
  };
}

type StillVideo = ReturnType<typeof createStillVideo>;

/**
 * The still video as the page's keeper of the screen: started while wanted, again when shown,
 * and at the next tap when the browser refused to play it without one.
 */
export function stillVideoKeeper(logError: (line: string) => void): WakeLock {
  let wanted = false;
  let video: StillVideo | null = null;
  let waitingForTap = false;
  const tapped = () => {
    waitingForTap = false;
    update();
  };
  const retryAtTap = () => {
    if (waitingForTap) return;
    waitingForTap = true;
    document.addEventListener('pointerup', tapped, { capture: true, once: true });
  };
  const apply = async () => {
    video ??= createStillVideo(document);
    if (!wanted) {
      video.stop();
      markKeptAwake(null);
      return;
    }
    await video.start();
    if (wanted) markKeptAwake('video');
  };
  function update() {
    apply().catch((error: unknown) => {
      logError(`Keeping the screen awake failed: ${error instanceof Error ? error.message : String(error)}`);
      if (wanted) retryAtTap();
    });
  }
  return {
    set(on) {
      wanted = on;
      update();
    },
    // A browser pauses the video while the page is hidden.
    visible: update,
  };
}
