import { afterAll, describe, expect, it } from 'vitest';
import { programPath, waitFor } from '../program/harness/program';
import { until, untilTakesKeys } from '../program/harness/screen';
import { startPortal } from '../program/harness/sessionBus';
import { startSway, type Sway } from '../program/harness/sway';
import { startSession, type DriverSession } from '../program/harness/webdriver';

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const [control, escape] = ['\uE009', '\uE00C'];

/**
 * The Wayland idle inhibitor on the window's surface while fullscreen or locked, seen by
 * swayidle with a one-second timeout: the compositor stays awake past several timeouts
 * while the plate is locked or fullscreen, and goes idle once it is windowed and unlocked.
 * Sway, as Debian's Weston 10 does not offer the protocol. (swayidle reports going idle once
 * and then only after input, which a headless compositor never gets, so it starts once the
 * plate is held.)
 */
describe('the display kept awake under Wayland by the idle inhibitor', () => {
  let sway: Sway | undefined;
  let session: DriverSession | undefined;
  let portal: Awaited<ReturnType<typeof startPortal>> | undefined;

  afterAll(async () => {
    await session?.close();
    portal?.stop();
    sway?.stop();
  });

  it('holds the compositor awake while locked or fullscreen, and lets it idle when windowed and unlocked; names its window to the portal', async () => {
    sway = await startSway();
    // A stand-in desktop portal beside it, which must be told the window by its exported handle.
    portal = await startPortal(sway.env);
    const running = await startSession(programPath, { env: sway.env });
    session = running;
    await untilTakesKeys(running);
    await running.pressKeys([control]);
    await until(
      () => running.execute<boolean>('return innerWidth * devicePixelRatio === 1920 && innerHeight * devicePixelRatio === 1080;'),
      'fullscreen',
    );
    // Locked and fullscreen: no idle past three timeouts.
    const idle = sway.watchIdle(1);
    await sleep(3_500);
    expect(idle(), 'locked').toEqual([]);
    // No screen-saver service on this bus: the line says what holds instead.
    expect(running.stderrLines().filter((line) => line.startsWith('keep awake'))).toEqual([
      expect.stringMatching(
        /^keep awake: no screen-saver service on the session bus \(.*\); the display is kept awake only by the compositor's idle inhibitor and the desktop portal$/,
      ),
    ]);
    expect(portal.calls()[0]).toMatch(/^Inhibit wayland:[\w-]+\|8\|Showing a reference plate -> /);

    // Unlocked, still fullscreen: still held.
    await running.pressKeys([control]);
    await sleep(2_500);
    expect(idle(), 'unlocked and fullscreen').toEqual([]);

    // Windowed and unlocked: let go.
    await running.pressKeys([escape]);
    await waitFor(() => (idle().includes('idle') ? true : undefined), 'idle once windowed and unlocked', 10_000);
  }, 90_000);
});
