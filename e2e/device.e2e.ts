import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { differingPixels, hex, launchBrowser, screenshot } from './harness/browser';
import { startStandInHub, type HeardMessage, type StandInHub } from './harness/standInHub';
import { touch } from './harness/touch';
import { waitOpen } from './settingsPage';

// A phone joined to a hub: the join (name and size), the hub's messages on its pixels, the
// plate kept while the hub is down (a mark only on an unlocked plate), the rejoin with the
// device's token, fullscreen at the first tap and the screen kept awake. The hub is a
// stand-in speaking the devices' protocol (harness/standInHub.ts). The phone reaches it by a
// name, as it reaches a real hub by its address on the network: a page from there is not a
// secure context, so the browser offers no wake lock; the loopback address is one.

const iPhone =
  'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1';

let browser: Browser;
let hub: StandInHub;
let context: BrowserContext | undefined;
/** The stand-in hub as a phone reaches it: by a name, not the loopback address. */
let origin = '';

beforeAll(async () => {
  browser = await launchBrowser(['--host-resolver-rules=MAP hub.test 127.0.0.1']);
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  hub = await startStandInHub();
  origin = `http://hub.test:${hub.port}`;
});
afterEach(async () => {
  await context?.close();
  context = undefined;
  await hub?.close();
});

/** A phone upright (390 × 844 at 3 device pixels per pixel, touch) opening `url`. */
async function openPhone(url: string, options: { initScript?: string } = {}): Promise<Page> {
  context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true, userAgent: iPhone });
  const page = await context.newPage();
  if (options.initScript) await page.addInitScript(options.initScript);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

const linkStatus = (page: Page) => page.evaluate(() => document.documentElement.dataset.deviceLink ?? null);
const heardOf = (type: string) => hub.heard.filter((m) => m.type === type);
const lastHello = (): HeardMessage => heardOf('hello').at(-1) ?? { type: 'none' };
const pixel = async (page: Page, x: number, y: number) => hex((await screenshot(page)).at(x, y));

/** Waits, as long as a busy machine needs, for the page's link to reach `status`. */
const linkReaches = (page: Page, status: string) => expect.poll(() => linkStatus(page), { timeout: 20_000 }).toBe(status);

/** Answers the join's questions: a name (blank: the hub's) and a model from the table. */
async function answerJoin(page: Page, name: string, model = 'iPhone 14'): Promise<void> {
  await page.getByTestId('join-name-field').fill(name);
  await page.getByTestId('join-name-next').click();
  await page.getByTestId(`join-model-${model}`).click();
}

/** Joins through the address the hub's QR code carries. */
async function joinPhone(name = '', at = origin, initScript?: string): Promise<Page> {
  const page = await openPhone(`${at}/join/${hub.code}`, { initScript });
  await answerJoin(page, name);
  await linkReaches(page, 'online');
  return page;
}

describe('joining', () => {
  it('asks the name and the size, joins with the code and keeps the token', async () => {
    const page = await openPhone(`${origin}/join/${hub.code.toLowerCase()}`);
    expect(new URL(page.url()).hash).toBe(`#join=${hub.code}`);
    // The models whose panel is this screen's come first: 1170 × 2532 device pixels.
    await page.getByTestId('join-name-next').click();
    await expect(page.getByTestId('join-model-iPhone 14').isVisible()).resolves.toBe(true);
    await expect(page.getByTestId('join-model-Pixel 8').isVisible()).resolves.toBe(false);
    await page.getByTestId('join-model-iPhone 14').click();
    await linkReaches(page, 'online');

    expect(hub.offered).toEqual([`quillora-join.${hub.code}`]);
    const hello = lastHello();
    expect(hello).toMatchObject({
      name: '',
      screen: { cssWidth: 390, cssHeight: 844, ratio: 3, mm: { width: 64.6, height: 139.81 }, mmSource: 'model', model: 'iPhone 14' },
      locked: false,
      fullscreen: false,
      changedAway: false,
    });
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('quillora.device') ?? 'null'));
    expect(kept).toMatchObject({ name: 'phone-1', hub: origin });
    expect(kept.token).toMatch(/^[0-9a-f]{64}$/);
    // The code leaves the address: a reload rejoins by the token.
    expect(new URL(page.url()).hash).toBe('');
    await page.getByTestId('screen').waitFor();
  });

  it('takes a typed name, refuses one that is no station name, and asks the size only once', async () => {
    const page = await openPhone(`${origin}/join/${hub.code}`);
    await page.getByTestId('join-name-field').fill('camera a');
    await page.getByTestId('join-name-next').click();
    await page.getByRole('alert').getByText("1 to 63 letters, digits, '-', '_' or '.'").waitFor();
    await answerJoin(page, 'camera-a');
    await linkReaches(page, 'online');
    expect(lastHello().name).toBe('camera-a');
    expect([...hub.devices.values()].map((d) => d.name)).toEqual(['camera-a']);

    // Joined again with a new code (the token forgotten): the name is offered, the size not asked.
    await page.evaluate(() => localStorage.removeItem('quillora.device'));
    await page.goto(`${origin}/join/${hub.code}`);
    await expect(page.getByTestId('join-name-field').inputValue()).resolves.toBe('');
    await page.getByTestId('join-name-next').click();
    await linkReaches(page, 'online');
    expect(lastHello().screen).toMatchObject({ mmSource: 'model', model: 'iPhone 14' });
  });

  it('measures the screen with the ruler instead of the table', async () => {
    const page = await openPhone(`${origin}/join/${hub.code}`);
    await page.getByTestId('join-name-next').click();
    await page.getByTestId('join-measure').click();
    await page.getByTestId('screen-width-field').fill('64.6');
    await page.getByTestId('screen-width-set').click();
    await page.getByTestId('ruler-done').click();
    await linkReaches(page, 'online');
    expect(lastHello().screen).toMatchObject({ mm: { width: 64.6, height: 139.8 }, mmSource: 'ruler', model: null });
  });

  it('says so when the code is not valid any more', async () => {
    const page = await openPhone(`${origin}/device/#join=ZZZZZZZZ`);
    await answerJoin(page, '');
    await page.getByText("This join code is not valid any more. Ask for the new one on the station's sheet.").waitFor();
    expect(await linkStatus(page)).toBe('codeRefused');
  });
});

/** A point of the plate's background, clear of every marker and hint: CSS (30, 300). */
const backgroundAt = (page: Page) => pixel(page, 90, 900);
const patient = { timeout: 20_000 };
const invokes = (operation: string) => hub.heard.filter((m) => m.type === 'invoke' && m.operation === operation);
const screenStill = async (page: Page) => {
  // The lock's message shows for a while; the screen is compared once it has gone.
  await page.getByText('Screen Locked').first().waitFor({ state: 'hidden', ...patient });
  return screenshot(page);
};

describe('a joined phone', () => {
  it("shows the hub's messages through the page's handler and acknowledges them", async () => {
    const page = await joinPhone();
    await page.getByTestId('screen').waitFor();
    expect(await backgroundAt(page)).toBe('#009933');
    const seq = hub.message({ plate: { backgroundColor: '#0047bb' } });
    await expect.poll(() => backgroundAt(page), patient).toBe('#0047bb');
    await expect.poll(() => invokes('reportState').some((m) => (m.args as { applied: number }).applied === seq), patient).toBe(true);
    // A plate the page cannot read is refused whole; the next good one is taken.
    hub.raw(JSON.stringify({ type: 'message', message: { seq: seq + 1, plate: { backgroundColor: 'blue-ish' } } }));
    hub.raw('{"type": "message", "message": ');
    const next = hub.message({ plate: { backgroundColor: '#ff0000' } });
    await expect.poll(() => backgroundAt(page), patient).toBe('#ff0000');
    await expect.poll(() => invokes('reportState').some((m) => (m.args as { applied: number }).applied === next), patient).toBe(true);
  });

  it('keeps its plate while the hub is down, with the mark, and rejoins with its token; the hub\'s record wins', async () => {
    const page = await joinPhone();
    hub.message({ plate: { backgroundColor: '#0047bb' } });
    await expect.poll(() => backgroundAt(page), patient).toBe('#0047bb');
    const token = JSON.parse((await page.evaluate(() => localStorage.getItem('quillora.device'))) ?? '{}').token as string;

    await hub.down();
    await linkReaches(page, 'away');
    await page.getByTestId('device-away').waitFor();
    expect(await backgroundAt(page)).toBe('#0047bb');
    // While the phone was away, its record on the hub changed (a controller's command).
    const record = [...hub.devices.values()][0];
    record.plate = { ...record.plate, backgroundColor: '#ff0000' };

    await hub.up();
    await linkReaches(page, 'online');
    expect(hub.offered.at(-1)).toBe(`quillora-device.${token}`);
    expect(lastHello().changedAway).toBe(false);
    await expect.poll(() => backgroundAt(page), patient).toBe('#ff0000');
    await page.getByTestId('device-away').waitFor({ state: 'detached' });
    // The hub's core counts from 1 again; the page still takes its messages.
    hub.message({ plate: { backgroundColor: '#0047bb' } });
    await expect.poll(() => backgroundAt(page), patient).toBe('#0047bb');
  });

  it('shows nothing over a locked plate while away; a change by hand while away wins at the rejoin', async () => {
    const page = await joinPhone();
    hub.message({ locked: true });
    const locked = await screenStill(page);
    await hub.down();
    await linkReaches(page, 'away');
    expect(differingPixels(await screenshot(page), locked)).toBe(0);
    expect(await page.getByTestId('device-away').count()).toBe(0);

    // Unlocked by hand (Control, as on the desktop) while away: now the mark shows.
    await page.keyboard.press('ControlLeft');
    await page.getByTestId('device-away').waitFor();
    await hub.up();
    await linkReaches(page, 'online');
    expect(lastHello()).toMatchObject({ changedAway: true, locked: false });
    expect([...hub.devices.values()][0].locked).toBe(false);
    expect(heardOf('hello').length).toBe(2);
    await page.getByTestId('device-away').waitFor({ state: 'detached' });
  });

  it('reports what it draws: the markers in device pixels and millimetres, the still, a turn', async () => {
    const page = await joinPhone();
    hub.message({ plate: { backgroundColor: '#0047bb' } });
    // A still of exactly the screen's pixels, once the change has settled.
    await expect.poll(() => invokes('reportStill').some((m) => typeof (m.args as { png: unknown }).png === 'string'), patient).toBe(true);
    const stills = invokes('reportStill').filter((m) => typeof (m.args as { png: unknown }).png === 'string');
    const png = Buffer.from((stills.at(-1)!.args as { png: string }).png, 'base64');
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([1170, 2532]);
    const drawn = (invokes('reportDrawn').at(-1)!.args as { drawn: { width: number; mmPerDevicePx: number; markers: { corners: number[][] }[] } }).drawn;
    expect(drawn).toMatchObject({ width: 1170, height: 2532, ratio: 3, mmPerDevicePx: 25.4 / 460 });
    expect(drawn.markers[0].corners[0]).toEqual([42, 178]);

    await page.setViewportSize({ width: 844, height: 390 });
    await expect.poll(() => (heardOf('screen').at(-1)?.screen as { cssWidth: number } | undefined)?.cssWidth, patient).toBe(844);
  });

  it("keeps the phone's own touches: a swipe up opens the options, three fingers lock, and the hub hears it", async () => {
    const page = await joinPhone();
    const cdp = await page.context().newCDPSession(page);
    await touch(page, cdp, [[0, 1, 2, 3, 4, 5].map((i) => [195, 844 * (0.5 - i * 0.06)] as [number, number])]);
    await waitOpen(page);
    // The hub keeps the phone's shot log: the phone's own sheet has no switch to stop it.
    await page.getByTestId('measure-screen').waitFor();
    expect(await page.getByTestId('switch-shot-log').count()).toBe(0);
    await page.keyboard.press('Space');
    await page.getByTestId('sheet').waitFor({ state: 'detached' });
    await touch(page, cdp, [0, 1, 2].map((i) => [[100 + 60 * i, 844 / 3]]));
    await page.getByText('Screen Locked').first().waitFor();
    await expect.poll(() => invokes('reportState').some((m) => (m.args as { locked: boolean }).locked), patient).toBe(true);
  });

  it('forgets its token when removed from the set, and says so once the plate is unlocked', async () => {
    const page = await joinPhone();
    hub.message({ locked: true });
    const locked = await screenStill(page);
    hub.removeAll();
    await linkReaches(page, 'removed');
    expect(await page.evaluate(() => localStorage.getItem('quillora.device'))).toBeNull();
    expect(differingPixels(await screenshot(page), locked)).toBe(0);
    await page.keyboard.press('ControlLeft');
    await page.getByText('Removed from the set').waitFor();
  });

  it('forgets its token when the hub refuses it at the rejoin, after a removal while away, and says so', async () => {
    const page = await joinPhone();
    await hub.down();
    await linkReaches(page, 'away');
    hub.forgetAll();
    await hub.up();
    await linkReaches(page, 'refused');
    expect(await page.evaluate(() => localStorage.getItem('quillora.device'))).toBeNull();
    await page.getByText("This device is no longer part of the set: open the join address on the station's sheet again.").waitFor();
    await page.getByTestId('device-away').waitFor({ state: 'detached' });
  });

  it('opened again from a join address, rejoins as itself; only a token the hub refuses joins with the code, under its name', async () => {
    const page = await joinPhone('camera-a');
    const token = JSON.parse((await page.evaluate(() => localStorage.getItem('quillora.device'))) ?? '{}').token as string;
    const joinAgain = async () => {
      await page.goto(`${origin}/join/${hub.code}`, { waitUntil: 'load' });
      await linkReaches(page, 'online');
      expect(await page.getByTestId('join-name-field').count()).toBe(0);
    };

    await joinAgain();
    expect(hub.offered.slice(-1)).toEqual([`quillora-device.${token}`]);
    expect([...hub.devices.values()].map((d) => d.name)).toEqual(['camera-a']);

    // Removed while the page was closed: the token is refused, and the code joins it again as camera-a.
    hub.forgetAll();
    await joinAgain();
    expect(hub.offered.slice(-2)).toEqual([`quillora-device.${token}`, `quillora-join.${hub.code}`]);
    expect([...hub.devices.values()].map((d) => d.name)).toEqual(['camera-a']);
    expect(lastHello().name).toBe('camera-a');
    expect(await page.getByText('This device is no longer part of the set', { exact: false }).count()).toBe(0);
  });

  it('goes fullscreen at the first tap and tells the hub', async () => {
    const page = await joinPhone();
    await page.getByTestId('screen').waitFor();
    expect(await page.evaluate(() => document.fullscreenElement)).toBeNull();
    await page.touchscreen.tap(200, 400);
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await expect.poll(() => heardOf('fullscreen').at(-1)?.fullscreen, patient).toBe(true);
  });
});

/** The browser's wake lock, played by a stand-in that grants it, or refuses it as a browser may. */
const wakeLockStandIn = (grant: boolean) => `(() => {
  const wakeLock = {
    request() {
      if (!${grant}) return Promise.reject(new DOMException('Wake Lock permission request denied', 'NotAllowedError'));
      return Promise.resolve({ release: () => Promise.resolve(), addEventListener() {} });
    },
  };
  Object.defineProperty(Navigator.prototype, 'wakeLock', { configurable: true, get: () => wakeLock });
})();`;

const keptAwakeBy = (page: Page) => page.evaluate(() => document.documentElement.dataset.keepAwake ?? null);
const videoPlaying = (page: Page) =>
  page.evaluate(() => {
    const video = document.querySelector<HTMLVideoElement>('[data-testid="keep-awake-video"]');
    return video !== null && !video.paused && video.readyState >= 2;
  });

describe('keeping the screen awake', () => {
  it('over plain HTTP, where the browser offers no wake lock, plays the still video while locked', async () => {
    const page = await joinPhone();
    expect(await page.evaluate(() => 'wakeLock' in navigator)).toBe(false);
    const before = await screenshot(page);
    hub.message({ locked: true });
    await expect.poll(() => keptAwakeBy(page), patient).toBe('video');
    await expect.poll(() => videoPlaying(page), patient).toBe(true);
    // Locking made it fullscreen too; only neither lets the screen sleep.
    hub.message({ locked: false, fullscreen: false });
    await expect.poll(() => keptAwakeBy(page), patient).toBeNull();
    expect(await videoPlaying(page)).toBe(false);
    // The video leaves no trace on the plate.
    await page.getByText('Screen Unlocked').first().waitFor({ state: 'hidden', ...patient });
    expect(differingPixels(await screenshot(page), before)).toBe(0);
  });

  it('plays the video at the next tap where the browser refused it without one', async () => {
    // A browser that refuses to play the video until the next tap.
    const refusing = `(() => {
      const play = HTMLMediaElement.prototype.play;
      let refused = false;
      let tapped = false;
      document.addEventListener('pointerdown', () => { tapped = refused; }, true);
      HTMLMediaElement.prototype.play = function () {
        if (tapped) return play.call(this);
        refused = true;
        return Promise.reject(new DOMException('play() needs a tap', 'NotAllowedError'));
      };
    })();`;
    const page = await joinPhone('', origin, refusing);
    hub.message({ locked: true });
    await expect.poll(() => page.evaluate(() => document.querySelector('[data-testid="keep-awake-video"]') !== null), patient).toBe(true);
    expect(await keptAwakeBy(page)).toBeNull();
    await page.touchscreen.tap(200, 400);
    await expect.poll(() => keptAwakeBy(page), patient).toBe('video');
    await expect.poll(() => videoPlaying(page), patient).toBe(true);
  });

  it.each([
    [true, 'wake-lock'],
    [false, 'video'],
  ])('in a secure context takes the wake lock where granted (%s), else the video', async (grant, by) => {
    const page = await joinPhone('', hub.origin, wakeLockStandIn(grant));
    hub.message({ locked: true });
    await expect.poll(() => keptAwakeBy(page), patient).toBe(by);
  });
});
