import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { decodePng, differingPixels, hex, launchBrowser, screenshot, type Picture } from '../harness/browser';
import { touch } from '../harness/touch';
import { answerJoin, backgroundAt, iPadPro, keptAwakeBy, linkReaches, linkStatus, networkAddress, openPhone, patient, restingScreen, windowPicture, windowPng, type PhoneScreen } from './harness/phone';
import { Device } from './harness/device';
import { findWindow, privateEnv, startProgram, waitFor, type Running } from './harness/program';
import { openProgramScreen, until } from './harness/screen';
import { freePort, type DriverSession } from './harness/webdriver';

// Phones joined to the real program: the join address read from the sheet's own pixels, the
// join screens on a phone's page served by the hub, and commands from oscsend and curl seen on
// the phones' pixels and not on the station's window.

const key = '0123456789abcdef'.repeat(4);
const keyFolder = mkdtempSync(join(tmpdir(), 'quillora-phones-'));
const keyFile = join(keyFolder, 'set.key');
writeFileSync(keyFile, `${key}\n`, { mode: 0o600 });

let browser: Browser;
const sessions: DriverSession[] = [];
const phones: Page[] = [];
const programs: Running[] = [];
beforeAll(async () => {
  browser = await launchBrowser();
});
afterEach(async () => {
  await Promise.all(phones.splice(0).map((page) => page.context().close()));
  await Promise.all(sessions.splice(0).map((session) => session.close()));
  await Promise.all(programs.splice(0).map(kill));
});
afterAll(async () => {
  await browser?.close();
  rmSync(keyFolder, { recursive: true, force: true });
});

function oscsend(port: number, address: string, types: string, ...values: string[]): void {
  execFileSync('oscsend', ['127.0.0.1', String(port), address, types, ...values]);
}

function curl(port: number, method: string, path: string, body?: string): { status: number; body: string } {
  const args = ['-s', '--max-time', '5', '-X', method, '-H', `Authorization: Bearer ${key}`, '-w', '\n%{http_code}', `http://127.0.0.1:${port}${path}`];
  if (body !== undefined) args.push('-H', 'Content-Type: application/json', '--data-binary', body);
  const lines = spawnSync('curl', args, { encoding: 'utf8' }).stdout.split('\n');
  return { status: Number(lines.pop()), body: lines.join('\n') };
}

/** Every QR code zbarimg reads in a PNG, one text each. */
function qrTexts(png: Buffer): string[] {
  const folder = mkdtempSync(join(tmpdir(), 'quillora-qr-'));
  try {
    writeFileSync(join(folder, 'window.png'), png);
    const run = spawnSync('zbarimg', ['--raw', '-q', '-Sdisable', '-Sqrcode.enable', join(folder, 'window.png')], { encoding: 'utf8' });
    return run.stdout.split('\n').filter(Boolean);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** The window's pixels once two grabs a moment apart agree: the page has come to rest. */
async function restingWindow(id: string): Promise<Picture> {
  let last = windowPicture(id);
  for (const deadline = Date.now() + patient.timeout; ; ) {
    await new Promise((done) => setTimeout(done, 400));
    const next = windowPicture(id);
    if (differingPixels(next, last) === 0) return next;
    if (Date.now() > deadline) throw new Error('the window never came to rest');
    last = next;
  }
}

/** The plate's colour at 30 % of the window's width and height, clear of the markers and the hint. */
const windowBackground = (picture: Picture) => hex(picture.at(Math.round(picture.width * 0.3), Math.round(picture.height * 0.3)));

const openSheet = `window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' })); return null;`;

async function phone(url: string, screen?: PhoneScreen): Promise<Page> {
  const page = await openPhone(browser, url, screen);
  phones.push(page);
  return page;
}

/** Ends a program at once, as a crash or a pulled plug would, and waits until it has gone. */
async function kill(program: Running): Promise<void> {
  if (program.child.exitCode === null && program.child.signalCode === null) program.child.kill('SIGKILL');
  await program.exit;
}

interface Hub {
  program: Running;
  env: NodeJS.ProcessEnv;
  osc: number;
  http: number;
}

/** The real program as a hub named "stage", started without WebDriver, once its HTTP answers. */
async function startHub(given?: Omit<Hub, 'program'>, more: string[] = []): Promise<Hub> {
  const { env, osc, http } = given ?? { env: privateEnv(), osc: await freePort(), http: await freePort() };
  const program = startProgram(env, ['--control', '--name', 'stage', '--osc-port', String(osc), '--http-port', String(http), '--control-key-file', keyFile, ...more]);
  programs.push(program);
  await waitFor(() => (curl(http, 'GET', '/state').status === 200 ? true : undefined), 'the hub to listen', 60_000);
  return { program, env, osc, http };
}

/** The join address the hub shows on its sheet and control page. */
const joinAddress = (hub: Hub): string => (JSON.parse(curl(hub.http, 'GET', '/plates').body) as { control: { join: { address: string } } }).control.join.address;

type Listed = { name: string; online: boolean };
const devicesOf = (hub: Hub): Listed[] =>
  (JSON.parse(curl(hub.http, 'GET', '/plates').body) as { control: { devices: Listed[] } }).control.devices.map(({ name, online }) => ({ name, online }));
const stateOf = (hub: Hub, name: string) => JSON.parse(curl(hub.http, 'GET', `/plates/${name}/state`).body) as { background: string; 'marker-type': string; lock: boolean; fullscreen: boolean };

/** A phone joined by the hub's join address, online. */
async function joinedPhone(hub: Hub, name = ''): Promise<Page> {
  const page = await phone(joinAddress(hub));
  await answerJoin(page, name);
  await linkReaches(page, 'online');
  await page.getByTestId('screen').waitFor();
  return page;
}

type LogLine = { locked: boolean; device?: { name: string } };
/** The shot log's lines in `folder`, every day's. */
const logLines = (folder: string): LogLine[] =>
  readdirSync(folder)
    .filter((name) => name.endsWith('.jsonl'))
    .flatMap((name) => readFileSync(join(folder, name), 'utf8').split('\n').filter(Boolean))
    .map((line) => JSON.parse(line) as LogLine);

/** The box of an element in device pixels of the phone's screenshot. */
async function deviceBox(page: Page, testId: string): Promise<{ x: number; y: number; width: number; height: number }> {
  const box = (await page.getByTestId(testId).boundingBox())!;
  const [x, y] = [Math.floor(box.x * 3), Math.floor(box.y * 3)];
  return { x, y, width: Math.ceil((box.x + box.width) * 3) - x, height: Math.ceil((box.y + box.height) * 3) - y };
}

describe('phones joined to the real program', () => {
  it('a phone joins by the QR code on the sheet; oscsend and curl reach the phones they name and leave the window as it was', async () => {
    const [osc, http] = [await freePort(), await freePort()];
    const env = privateEnv();
    const { session } = await openProgramScreen({
      env,
      args: ['--control', '--name', 'stage', '--osc-port', String(osc), '--http-port', String(http), '--control-key-file', keyFile],
    });
    sessions.push(session);
    const id = await waitFor(() => findWindow('Quillora'), 'the window');

    // The sheet's join code, read from the window's own pixels.
    await session.execute(openSheet);
    await until(() => session.execute<boolean>(`return document.querySelector('[data-testid="join-qr"]') !== null;`), 'the join QR code');
    await session.execute(`document.querySelector('[data-testid="join-qr"]').scrollIntoView({ block: 'center' }); return null;`);
    const shown = await session.execute<string>(`return document.querySelector('[data-testid="join-address"]').textContent;`);
    let read: string[] = [];
    await until(async () => (read = qrTexts(windowPng(id))).some((text) => text.includes('/join/')), 'a join QR code in the window');
    const address = read.find((text) => text.includes('/join/'))!;
    expect(address).toBe(shown);
    expect(address).toMatch(new RegExp(`^http://${networkAddress().replaceAll('.', '\\.')}:${http}/join/[0-9A-HJKMNP-TV-Z]{8}$`));

    // The phone opens it, names itself by the hub's choice, picks its model, and shows a plate.
    const first = await phone(address);
    await answerJoin(first);
    await linkReaches(first, 'online');
    await first.getByTestId('screen').waitFor();
    expect(await backgroundAt(first)).toBe('#009933');
    await until(
      () => session.execute<boolean>(`return [...document.querySelectorAll('[data-testid="device"]')].some((row) => row.textContent.includes('phone-1') && row.textContent.includes('Online, 390 × 844'));`),
      'phone-1 online on the sheet',
    );
    // The hub took the size from the model picked.
    const listed = JSON.parse(curl(http, 'GET', '/plates').body) as { control: { devices: { name: string; screen: unknown }[] } };
    expect(listed.control.devices).toMatchObject([
      { name: 'phone-1', screen: { cssWidth: 390, cssHeight: 844, ratio: 3, mm: { width: 64.6, height: 139.81 }, mmSource: 'model', model: 'iPhone 14' } },
    ]);
    await session.execute(openSheet);
    await until(() => session.execute<boolean>(`return document.querySelector('[data-testid="sheet"]') === null;`), 'the sheet closed');
    const window = await restingWindow(id);
    expect(windowBackground(window)).toBe('#009933');

    // One phone by its name.
    oscsend(osc, '/quillora/phone-1/background', 's', '#0047bb');
    await expect.poll(() => backgroundAt(first), patient).toBe('#0047bb');
    expect(differingPixels(await restingWindow(id), window)).toBe(0);

    // A second phone by the same address; a pattern reaches both, and not the station.
    const second = await phone(address);
    await answerJoin(second);
    await linkReaches(second, 'online');
    oscsend(osc, '/quillora/phone-*/background', 's', '#ff0000');
    await expect.poll(() => backgroundAt(first), patient).toBe('#ff0000');
    await expect.poll(() => backgroundAt(second), patient).toBe('#ff0000');
    expect(differingPixels(await restingWindow(id), window)).toBe(0);

    // A command to every plate reaches the station and both phones.
    oscsend(osc, '/quillora/background', 's', '#ffffff');
    await expect.poll(() => backgroundAt(first), patient).toBe('#ffffff');
    await expect.poll(() => backgroundAt(second), patient).toBe('#ffffff');
    await expect.poll(async () => windowBackground(await restingWindow(id)), patient).toBe('#ffffff');

    // HTTP through the hub, to one phone by its name.
    expect(curl(http, 'PATCH', '/plates/phone-1/state', '{"background": "#0047bb"}').status).toBe(200);
    await expect.poll(() => backgroundAt(first), patient).toBe('#0047bb');
    expect(await backgroundAt(second)).toBe('#ffffff');
    expect(windowBackground(await restingWindow(id))).toBe('#ffffff');

    // A phone that leaves is away on the sheet.
    await second.context().close();
    await session.execute(openSheet);
    await until(
      () => session.execute<boolean>(`return [...document.querySelectorAll('[data-testid="device"]')].some((row) => row.textContent.includes('phone-2') && row.textContent.includes('Away'));`),
      'phone-2 away on the sheet',
    );

    // Set control switched off and on again: the phone waits with its plate and rejoins by itself.
    const pressSwitch = `document.querySelector('[data-testid="switch-control"]').click(); return null;`;
    await session.execute(pressSwitch);
    await linkReaches(first, 'away');
    expect(await backgroundAt(first)).toBe('#0047bb');
    await session.execute(pressSwitch);
    await linkReaches(first, 'online');
    expect(await backgroundAt(first)).toBe('#0047bb');
    await until(
      () => session.execute<boolean>(`return [...document.querySelectorAll('[data-testid="device"]')].some((row) => row.textContent.includes('phone-1') && row.textContent.includes('Online'));`),
      'phone-1 online on the sheet again',
    );
  }, 180_000);

  it('a hub killed and started again: the phones keep their plates throughout and rejoin by themselves; a change by hand while away wins', async () => {
    const records = mkdtempSync(join(keyFolder, 'records-'));
    const hub = await startHub(undefined, ['--record-dir', records]);
    const [first, second, third] = [await joinedPhone(hub), await joinedPhone(hub), await joinedPhone(hub)];
    oscsend(hub.osc, '/quillora/phone-[23]/lock', 'i', '1');
    oscsend(hub.osc, '/quillora/phone-1/background', 's', '#0047bb');
    await expect.poll(() => backgroundAt(first), patient).toBe('#0047bb');
    await expect.poll(() => stateOf(hub, 'phone-2').lock, patient).toBe(true);
    await expect.poll(() => stateOf(hub, 'phone-3').lock, patient).toBe(true);
    const [unlocked, locked, untouched] = [await restingScreen(first), await restingScreen(second), await restingScreen(third)];

    // Killed the moment a change after a quiet second has reached the phone.
    await new Promise((done) => setTimeout(done, 1500));
    oscsend(hub.osc, '/quillora/phone-1/marker-type', 's', 'square');
    await expect.poll(async () => differingPixels(await screenshot(first), unlocked) > 0, patient).toBe(true);
    const shown = await screenshot(first);
    await kill(hub.program);
    await linkReaches(first, 'away');
    await linkReaches(second, 'away');
    // The unlocked phone shows the away mark and nothing else changes; the locked one shows nothing.
    await first.getByTestId('device-away').waitFor();
    const mark = await deviceBox(first, 'device-away');
    const away = await screenshot(first);
    expect(differingPixels(away, shown) - differingPixels(away, shown, mark)).toBe(0);
    expect(differingPixels(await screenshot(second), locked)).toBe(0);
    expect(await second.getByTestId('device-away').count()).toBe(0);

    // Unlocked by hand on the phone while its hub is away.
    await second.keyboard.press('ControlLeft');
    await second.getByTestId('device-away').waitFor();

    // The locked phone left alone shows the same pixels from before the kill to after the rejoin.
    const watched: Picture[] = [];
    let rejoined = false;
    const watching = (async () => {
      while (!rejoined) watched.push(await screenshot(third));
    })();
    const again = await startHub(hub, ['--record-dir', records]);
    await linkReaches(first, 'online');
    await linkReaches(second, 'online');
    await linkReaches(third, 'online');
    await expect.poll(() => stateOf(again, 'phone-3').lock, patient).toBe(true);
    // A second for a message the rejoin might bring to reach the screen: none may come.
    await new Promise((done) => setTimeout(done, 1000));
    rejoined = true;
    await watching;
    expect(watched.map((picture) => differingPixels(picture, untouched))).toEqual(watched.map(() => 0));
    expect(devicesOf(again)).toEqual(['phone-1', 'phone-2', 'phone-3'].map((name) => ({ name, online: true })));
    // The hub's record of phone-1 is what it showed; phone-2's own unlocking is taken.
    await first.getByTestId('device-away').waitFor({ state: 'detached' });
    expect(stateOf(again, 'phone-1')).toMatchObject({ background: '#0047bb', 'marker-type': 'square' });
    expect(differingPixels(await screenshot(first), shown)).toBe(0);
    await expect.poll(() => stateOf(again, 'phone-2').lock, patient).toBe(false);
    // The hub logs what the phone was changed to.
    await waitFor(() => (logLines(records).some((line) => line.device?.name === 'phone-2' && !line.locked) ? true : undefined), "phone-2's unlocked line");
    await second.getByTestId('device-away').waitFor({ state: 'detached' });
    expect(await second.getByText('Screen Locked').count()).toBe(0);

    // Reloaded, a phone rejoins by its token and shows the hub's record of it, with no join screens.
    await first.reload({ waitUntil: 'load' });
    await linkReaches(first, 'online');
    await expect.poll(() => backgroundAt(first), patient).toBe('#0047bb');
    expect(await first.getByTestId('join-name-field').count()).toBe(0);
    expect(devicesOf(again).map(({ name }) => name)).toEqual(['phone-1', 'phone-2', 'phone-3']);
  }, 180_000);

  it("a phone's own touches reach its hub: three fingers lock it, on /changes and in the phone's state", async () => {
    const hub = await startHub();
    const page = await joinedPhone(hub, 'camera-a');
    const frames: { devices?: Record<string, { lock: boolean }> }[] = [];
    const changes = new WebSocket(`ws://127.0.0.1:${hub.http}/changes`, [], { headers: { Authorization: `Bearer ${key}` } });
    changes.on('message', (data) => frames.push(JSON.parse(data.toString('utf8'))));
    try {
      await expect.poll(() => frames.some((frame) => frame.devices?.['camera-a']?.lock === false), patient).toBe(true);
      const cdp = await page.context().newCDPSession(page);
      await touch(page, cdp, [0, 1, 2].map((i) => [[100 + 60 * i, 844 / 3]]));
      await page.getByText('Screen Locked').first().waitFor(patient);
      await expect.poll(() => frames.some((frame) => frame.devices?.['camera-a']?.lock === true), patient).toBe(true);
      expect(stateOf(hub, 'camera-a').lock).toBe(true);
    } finally {
      changes.close();
    }
  }, 120_000);

  it('a removed phone, a wrong code and a replaced code are refused, and the phone says so', async () => {
    const hub = await startHub();
    const address = joinAddress(hub);
    const removed = await joinedPhone(hub);
    expect(curl(hub.http, 'DELETE', '/plates/phone-1').status).toBe(200);
    await removed.getByText('Removed from the set').waitFor(patient);
    expect(await removed.evaluate(() => localStorage.getItem('quillora.device'))).toBeNull();
    expect(devicesOf(hub)).toEqual([]);

    // Removed while locked, during a take: nothing changes on its screen until it is unlocked.
    const filmed = await joinedPhone(hub);
    oscsend(hub.osc, '/quillora/phone-1/lock', 'i', '1');
    await filmed.getByText('Screen Locked').first().waitFor(patient);
    const locked = await restingScreen(filmed);
    expect(curl(hub.http, 'DELETE', '/plates/phone-1').status).toBe(200);
    await linkReaches(filmed, 'removed');
    expect(differingPixels(await screenshot(filmed), locked)).toBe(0);
    await filmed.keyboard.press('ControlLeft');
    await filmed.getByText('Removed from the set').waitFor(patient);

    const notValid = "This join code is not valid any more. Ask for the new one on the station's sheet.";
    const wrong = await phone(address.replace(/[^/]+$/, 'ZZZZZZZZ'));
    await wrong.getByText(notValid).waitFor(patient);

    // A phone on the join screens while the code is replaced, and one opening the old address after.
    const late = await phone(address);
    await late.getByTestId('join-name-field').waitFor();
    expect(curl(hub.http, 'POST', '/join/new').status).toBe(200);
    await answerJoin(late);
    await late.getByText(notValid).waitFor(patient);
    const old = await phone(address);
    await old.getByText(notValid).waitFor(patient);
    expect(devicesOf(hub)).toEqual([]);
  }, 120_000);

  it('a 65th phone is told the set is full', async () => {
    const hub = await startHub(undefined, ['--no-record']);
    const code = new URL(joinAddress(hub)).pathname.split('/').at(-1)!;
    for (let i = 0; i < 64; i += 1) {
      const stand = Device.join(hub.http, code);
      stand.hello();
      await stand.welcome();
      stand.close();
    }
    const late = await phone(joinAddress(hub));
    await answerJoin(late);
    await late.getByText('This set has 64 devices: remove one on the hub first').waitFor(patient);
    expect(await linkStatus(late)).toBe('full');
  }, 120_000);

  it('a phone removed while it was away says so when it comes back', async () => {
    const hub = await startHub();
    const page = await joinedPhone(hub);
    // Out of the network's reach while the hub is down and then removes it.
    await page.context().setOffline(true);
    await kill(hub.program);
    await linkReaches(page, 'away');
    const again = await startHub(hub);
    expect(curl(again.http, 'DELETE', '/plates/phone-1').status).toBe(200);
    await page.context().setOffline(false);
    await page.getByText("This device is no longer part of the set: open the join address on the station's sheet again.").waitFor(patient);
    expect(await page.evaluate(() => localStorage.getItem('quillora.device'))).toBeNull();
  }, 120_000);

  it('a joined phone that opens a new join address rejoins with its token', async () => {
    const hub = await startHub();
    const page = await joinedPhone(hub);
    oscsend(hub.osc, '/quillora/phone-1/background', 's', '#0047bb');
    await expect.poll(() => backgroundAt(page), patient).toBe('#0047bb');
    const token = await page.evaluate(() => JSON.parse(localStorage.getItem('quillora.device') ?? '{}').token as string);
    expect(curl(hub.http, 'POST', '/join/new').status).toBe(200);
    await page.goto(joinAddress(hub));
    await linkReaches(page, 'online');
    expect(await page.getByTestId('join-name-field').count()).toBe(0);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('quillora.device') ?? '{}').token as string)).toBe(token);
    expect(await backgroundAt(page)).toBe('#0047bb');
    expect(devicesOf(hub)).toEqual([{ name: 'phone-1', online: true }]);
  }, 120_000);

  it("keeps the phone awake: the video over the network's plain HTTP, the wake lock from 127.0.0.1; fullscreen at the first tap", async () => {
    const hub = await startHub();
    const address = joinAddress(hub);
    expect(new URL(address).hostname).toBe(networkAddress());
    const overNetwork = await joinedPhone(hub);
    expect(await overNetwork.evaluate(() => isSecureContext)).toBe(false);
    expect(await keptAwakeBy(overNetwork)).toBeNull();
    await overNetwork.touchscreen.tap(200, 400);
    await overNetwork.waitForFunction(() => document.fullscreenElement !== null);
    await expect.poll(() => stateOf(hub, 'phone-1').fullscreen, patient).toBe(true);
    await expect.poll(() => keptAwakeBy(overNetwork), patient).toBe('video');
    oscsend(hub.osc, '/quillora/phone-1/fullscreen', 'i', '0');
    await expect.poll(() => keptAwakeBy(overNetwork), patient).toBeNull();
    oscsend(hub.osc, '/quillora/phone-1/lock', 'i', '1');
    await expect.poll(() => keptAwakeBy(overNetwork), patient).toBe('video');
    expect(await overNetwork.evaluate(() => !document.querySelector<HTMLVideoElement>('[data-testid="keep-awake-video"]')!.paused)).toBe(true);

    const onThisComputer = await phone(address.replace(`//${networkAddress()}:`, '//127.0.0.1:'));
    await answerJoin(onThisComputer);
    await linkReaches(onThisComputer, 'online');
    expect(await onThisComputer.evaluate(() => isSecureContext)).toBe(true);
    oscsend(hub.osc, '/quillora/phone-2/lock', 'i', '1');
    await expect.poll(() => keptAwakeBy(onThisComputer), patient).toBe('wake-lock');

    // A hub that goes down leaves both kept awake.
    await kill(hub.program);
    await linkReaches(overNetwork, 'away');
    await linkReaches(onThisComputer, 'away');
    expect([await keptAwakeBy(overNetwork), await keptAwakeBy(onThisComputer)]).toEqual(['video', 'wake-lock']);
    expect(await overNetwork.evaluate(() => !document.querySelector<HTMLVideoElement>('[data-testid="keep-awake-video"]')!.paused)).toBe(true);
  }, 120_000);

  it("writes the phone's and the tablet's lines in the shot log, valid against the schema, with their stills their pixels", async () => {
    const records = mkdtempSync(join(keyFolder, 'records-'));
    const hub = await startHub(undefined, ['--record-dir', records]);
    const page = await joinedPhone(hub);
    oscsend(hub.osc, '/quillora/phone-1/background', 's', '#0047bb');
    oscsend(hub.osc, '/quillora/phone-1/lock', 'i', '1');
    await page.locator('canvas[data-testid="still"]').waitFor(patient);
    const shown = await restingScreen(page);

    type Line = { version: number; locked: boolean; still?: string; device?: unknown; monitor: { widthPx: number; heightPx: number }; markers: unknown[] };
    const text = () => readdirSync(records).filter((name) => name.endsWith('.jsonl')).map((name) => readFileSync(join(records, name), 'utf8')).join('');
    const lines = () => text().split('\n').filter(Boolean).map((line) => JSON.parse(line) as Line);
    const named = await waitFor(() => lines().filter((line) => line.device && line.locked && line.still !== undefined).at(-1), 'a locked line of the phone naming its still');
    // The millimetres come from the maker's table of models, not the ruler.
    expect(named).toMatchObject({
      version: 2,
      monitor: { widthPx: 1170, heightPx: 2532, confirmed: false },
      device: { name: 'phone-1', hub: 'stage', screen: { cssWidth: 390, cssHeight: 844, devicePixels: { width: 1170, height: 2532 }, ratio: 3, mmSource: 'model' } },
    });
    const still = decodePng(readFileSync(join(records, named.still!)));
    expect([still.width, still.height]).toEqual([shown.width, shown.height]);
    expect(differingPixels(still, shown)).toBe(0);
    expect(createHash('sha256').update(readFileSync(join(records, named.still!))).digest('hex') + '.png').toBe(named.still);

    // A tablet joins as tablet-1; its chart's still, 2048 × 2732, is its screen too.
    const tablet = await phone(joinAddress(hub), iPadPro);
    await answerJoin(tablet, '', 'iPad Pro 12.9-inch (6th generation)');
    await linkReaches(tablet, 'online');
    oscsend(hub.osc, '/quillora/tablet-1/chart', 's', 'stmap');
    oscsend(hub.osc, '/quillora/tablet-1/lock', 'i', '1');
    await tablet.locator('canvas[data-testid="still"]').waitFor(patient);
    const chart = await restingScreen(tablet);
    const charted = await waitFor(
      () => lines().filter((line) => (line.device as { name?: string } | undefined)?.name === 'tablet-1' && line.locked && line.still !== undefined).at(-1),
      "the tablet's line naming its still",
    );
    expect(charted.monitor).toMatchObject({ widthPx: 2048, heightPx: 2732 });
    expect(differingPixels(decodePng(readFileSync(join(records, charted.still!))), chart)).toBe(0);

    // Turned on its side, the phone's next lines give the screen as it now stands.
    await page.setViewportSize({ width: 844, height: 390 });
    const turned = await waitFor(() => lines().find((line) => line.monitor.widthPx === 2532), 'a line of the phone turned');
    expect(turned).toMatchObject({
      monitor: { widthPx: 2532, heightPx: 1170 },
      device: { screen: { cssWidth: 844, cssHeight: 390, devicePixels: { width: 2532, height: 1170 } } },
      markers: [{ centrePx: [253, 117] }, {}, {}, {}],
    });

    // Every line, the station's, the phone's and the tablet's, as the schema has them.
    const checker = resolve(import.meta.dirname, '../harness/check_lines.py');
    const schema = resolve(import.meta.dirname, '../../build/generated/shot-line.schema.json');
    const checked = JSON.parse(execFileSync('/usr/bin/python3', [checker, schema], { input: text() }).toString('utf8')) as { lines: number; problems: string[] };
    expect(checked.problems).toEqual([]);
    expect(checked.lines).toBe(lines().length);
  }, 120_000);
});
