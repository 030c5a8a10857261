import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { findWindow, grabScreen, programPath, tool, waitFor, windowState } from './harness/program';
import { startSession, type DriverSession } from './harness/webdriver';
import { untilTakesKeys } from './harness/screen';

type Outcome = { resolved: unknown } | { rejected: string } | { silent: true };

describe('the window-control bridge in the real program', () => {
  let session: DriverSession;
  let id: string;

  /**
   * Runs `expression` (a promise) in the page; one still pending after 1500 ms is "silent":
   * past the 1 s after which the host answers a fullscreen change the window never reported.
   */
  const outcome = (expression: string) =>
    session.executeAsync<Outcome>(
      `const done = arguments[arguments.length - 1];
       const silent = new Promise((resolve) => setTimeout(() => resolve('silent'), 1500));
       Promise.race([Promise.resolve().then(() => ${expression}), silent]).then(
         (value) => done(value === 'silent' ? { silent: true } : { resolved: value ?? null }),
         (error) => done({ rejected: String(error && error.message !== undefined ? error.message : error) }),
       );`,
    );
  const invoke = (operation: string, args: unknown, label = 'main') =>
    outcome(`window.__QUILLORA_HOST__.invoke(${JSON.stringify(label)}, ${JSON.stringify(operation)}, ${JSON.stringify(args)})`);
  const post = (message: unknown) => outcome(`window.webkit.messageHandlers.quillora.postMessage(${JSON.stringify(message)})`);

  beforeAll(async () => {
    session = await startSession(programPath);
    id = await waitFor(() => findWindow('Quillora'), 'the window "Quillora"');
    await untilTakesKeys(session);
  });

  afterAll(async () => {
    await session?.close();
  });

  it('gives the page a frozen bridge and the window record', async () => {
    const seen = await session.execute<unknown[]>(
      `window.__QUILLORA_HOST__ = null;
       return ['__QUILLORA_HOST__' in window, typeof window.__QUILLORA_HOST__.invoke,
               Object.isFrozen(window.__QUILLORA_HOST__), window.__QUILLORA_WINDOWS__,
               Object.isFrozen(window.__QUILLORA_WINDOWS__), JSON.stringify(window.__QUILLORA_HOST__)];`,
    );
    // The token lives in a closure: nothing of it shows on the object.
    expect(seen).toEqual([true, 'function', true, { all: ['main'], current: 'main' }, true, '{}']);
  });

  it('switches the window to fullscreen and back, answering isFullscreen from the window', async () => {
    expect(await invoke('isFullscreen', {})).toEqual({ resolved: false });
    // The reply follows the window's own report, well before the host's 1 s fallback.
    const timed = await session.executeAsync<[unknown, number]>(
      `const done = arguments[arguments.length - 1];
       const start = performance.now();
       window.__QUILLORA_HOST__.invoke('main', 'setFullscreen', { fullscreen: true })
         .then((value) => done([value, performance.now() - start]), (error) => done([String(error), -1]));`,
    );
    expect(timed[0]).toBeNull();
    expect(timed[1]).toBeGreaterThanOrEqual(0);
    expect(timed[1]).toBeLessThan(600);
    expect(windowState(id)).toContain('_NET_WM_STATE_FULLSCREEN');
    expect(await invoke('isFullscreen', {})).toEqual({ resolved: true });
    expect(await invoke('setFullscreen', { fullscreen: true })).toEqual({ resolved: null });

    expect(await invoke('setFullscreen', { fullscreen: false })).toEqual({ resolved: null });
    const state = windowState(id);
    expect(state).not.toContain('_NET_WM_STATE_FULLSCREEN');
    // The placement from before comes back: maximized, as at start.
    expect(state).toContain('_NET_WM_STATE_MAXIMIZED_VERT');
    expect(await invoke('isFullscreen', {})).toEqual({ resolved: false });
  });

  it('settles a request against the change still pending, not the state last confirmed', async () => {
    // Leave and enter again before the window manager has applied the first change.
    const both = await outcome(
      `Promise.all([window.__QUILLORA_HOST__.invoke('main', 'setFullscreen', { fullscreen: true }),
                    window.__QUILLORA_HOST__.invoke('main', 'setFullscreen', { fullscreen: false }),
                    window.__QUILLORA_HOST__.invoke('main', 'setFullscreen', { fullscreen: true }),
                    window.__QUILLORA_HOST__.invoke('main', 'isFullscreen', {})])`,
    );
    expect(both).toEqual({ resolved: [null, null, null, true] });
    await waitFor(() => (windowState(id).includes('_NET_WM_STATE_FULLSCREEN') ? true : undefined), 'fullscreen');
    expect(await invoke('setFullscreen', { fullscreen: false })).toEqual({ resolved: null });
    expect(windowState(id)).not.toContain('_NET_WM_STATE_FULLSCREEN');
  });

  it('refuses what is not permitted and rejects malformed requests', async () => {
    expect(await invoke('close', {})).toEqual({ rejected: 'window operation "close" not permitted' });
    expect(await invoke('setTitle', { title: 'x' })).toEqual({ rejected: 'window operation "setTitle" not permitted' });
    expect(await invoke('isFullscreen', {}, 'other')).toEqual({ rejected: 'window "other" not found' });
    expect(await invoke('setFullscreen', { fullscreen: 'yes' })).toEqual({ rejected: expect.stringMatching(/fullscreen/) });
    // A lone surrogate: the page's JSON.stringify writes an escape no JSON parser accepts.
    expect(await invoke('isFullscreen', { note: '\ud800' })).toEqual({ rejected: 'malformed request: not valid JSON' });
    expect(windowState(id)).not.toContain('_NET_WM_STATE_FULLSCREEN');
  });

  it('drops whatever comes without the right token: no reply, one stderr line without the token', async () => {
    const wrong = 'feedfacefeedfacefeedfacefeedface';
    const cases = [
      [JSON.stringify({ token: wrong, window: 'main', operation: 'setFullscreen', args: { fullscreen: true } }), 'bridge: request with a wrong token dropped'],
      [JSON.stringify({ window: 'main', operation: 'setFullscreen', args: { fullscreen: true } }), 'bridge: request without a token dropped'],
      ['{not json', 'bridge: malformed request dropped'],
      ['["main", "setFullscreen"]', 'bridge: malformed request dropped'],
      [42, 'bridge: malformed request dropped'],
      [{ window: 'main', operation: 'setFullscreen' }, 'bridge: malformed request dropped'],
    ] as const;
    for (const [message, line] of cases) {
      // More than a second apart, so no line is held back by the rate limit.
      await new Promise((done) => setTimeout(done, 1_100));
      const before = session.stderrLines().length;
      const sent = JSON.stringify(message);
      expect(await post(message), sent).toEqual({ silent: true });
      expect(session.stderrLines().slice(before), sent).toEqual([line]);
    }
    expect(windowState(id)).not.toContain('_NET_WM_STATE_FULLSCREEN');
  });

  it('writes at most one line a second for a looping sender, with the count of the rest', async () => {
    await new Promise((done) => setTimeout(done, 1_100));
    const before = session.stderrLines().length;
    const answers = await session.executeAsync<number>(
      `const done = arguments[arguments.length - 1];
       let answered = 0;
       for (let i = 0; i < 500; i += 1) {
         window.webkit.messageHandlers.quillora.postMessage('{"loop": ' + i + '}').then(() => (answered += 1), () => (answered += 1));
       }
       setTimeout(() => done(answered), 1_500);`,
    );
    await new Promise((done) => setTimeout(done, 500));
    const added = session.stderrLines().slice(before);
    expect(added).toEqual(['bridge: request without a token dropped', 'bridge: 499 more requests dropped']);
    // Only the newest requests are held unanswered; the ones let go carry nothing back.
    expect(answers).toBeLessThanOrEqual(500 - 64);
  });

  it('keeps the token from page scripts that replace what the bridge uses', async () => {
    const seen = await session.executeAsync<{ answer: unknown; leaked: string[] }>(
      `const done = arguments[arguments.length - 1];
       const leaked = [];
       const look = (value) => { const text = String(value); if (/[0-9a-f]{64}/.test(text)) leaked.push(text); };
       const original = JSON.stringify;
       JSON.stringify = (value, ...rest) => { look(original(value)); return original(value, ...rest); };
       Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, get() { look(Object.values(this).join()); return undefined; } });
       window.__QUILLORA_HOST__.invoke('main', 'isFullscreen', {}).then(
         (answer) => { delete Object.prototype.toJSON; JSON.stringify = original; done({ answer, leaked }); },
         (error) => { delete Object.prototype.toJSON; JSON.stringify = original; done({ answer: String(error), leaked }); });`,
    );
    expect(seen).toEqual({ answer: false, leaked: [] });
  });

  it('goes fullscreen with the lock on Control and back to windowed on Escape', async () => {
    const fullscreen = () => windowState(id).includes('_NET_WM_STATE_FULLSCREEN');
    tool('xdotool', ['key', 'ctrl']);
    // "Screen Locked" in red at the centre of the screen while the message shows (2 s from
    // the key press, so grabbed at once): the glyph and the words cover a good part of the
    // 300 × 80 around the centre (give or take the title bar the window loses), and no red
    // lies outside it.
    const red = (screen: ReturnType<typeof grabScreen>, inside: boolean) => {
      const [cx, cy] = [screen.width / 2, screen.height / 2];
      let count = 0;
      const [top, bottom] = inside ? [cy - 60, cy + 60] : [0, screen.height - 1];
      for (let y = top; y <= bottom; y += 1) {
        for (let x = inside ? cx - 170 : 0; x <= (inside ? cx + 170 : screen.width - 1); x += 1) {
          if (!inside && Math.abs(x - cx) <= 170 && Math.abs(y - cy) <= 60) continue;
          const [r, g, b] = screen.at(x, y);
          if (r > 200 && g < 60 && b < 60) count += 1;
        }
      }
      return count;
    };
    const screen = await waitFor(() => {
      const grabbed = grabScreen();
      return red(grabbed, true) > 0 ? grabbed : undefined;
    }, 'the red lock message', 2_000);
    expect(red(screen, true)).toBeGreaterThan(400);
    expect(red(screen, false)).toBe(0);
    await waitFor(() => (fullscreen() ? true : undefined), 'fullscreen after Control');

    tool('xdotool', ['key', 'Escape']);
    await waitFor(() => (fullscreen() ? undefined : true), 'windowed after Escape');
    expect(windowState(id)).toContain('_NET_WM_STATE_MAXIMIZED_VERT');
    tool('xdotool', ['key', 'ctrl']);
  });
});
