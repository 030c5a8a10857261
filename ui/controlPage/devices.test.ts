import { afterEach, describe, expect, it, vi } from 'vitest';
import { StationLink } from './client';
import { chosenTargets, deviceKey, devicePath, devicesFrom, deviceStates, joinFrom } from './devices';
import { answerProof, sessionKey, stationProof } from './signing';
import type { StationAddress } from './stations';

const desk: StationAddress = { name: 'desk', origin: 'http://10.0.0.5:9080', proven: true };
const stage: StationAddress = { name: 'stage-pc-1', origin: 'http://10.0.0.7:9080', proven: true };
const spoof: StationAddress = { name: 'spoof', origin: 'http://10.0.0.8:9080', proven: false };
const stations = [desk, stage, spoof];
const state = { background: '#0047bb', 'marker-type': 'tag', 'marker-colour': '#000000', layout: 'pattern1', lock: false, fullscreen: false };
const via = (name: string, hub: string, address: string, extra: object = {}) => ({ name, via: hub, address, 'http-port': 9080, 'osc-port': 9000, online: true, ...extra });
const join = { address: 'http://10.0.0.5:9080/join/K7Q2M4XP', code: 'K7Q2M4XP', qr: ['1'] };

describe('devicesFrom', () => {
  it("shows this station's own devices and those listed via a proven station, each under its hub", () => {
    const answer = {
      self: 'desk',
      control: { devices: [{ name: 'tablet-1', online: false, state }, { name: 'phone-1', online: true, state: { ...state, lock: 'yes' } }] },
      plates: [
        via('phone-2', 'stage-pc-1', '10.0.0.7'),
        via('phone-1', 'stage-pc-1', '10.0.0.7', { online: false }),
        // This station's own again, by the address the hub gives: listed once.
        via('phone-1', 'desk', '10.0.0.5'),
      ],
    };
    const { devices, states } = devicesFrom(stations, answer);
    expect(devices).toEqual([
      { name: 'phone-1', hub: desk.origin, hubName: 'desk', online: true },
      { name: 'tablet-1', hub: desk.origin, hubName: 'desk', online: false },
      { name: 'phone-1', hub: stage.origin, hubName: 'stage-pc-1', online: false },
      { name: 'phone-2', hub: stage.origin, hubName: 'stage-pc-1', online: true },
    ]);
    // A state that is not well formed is not shown.
    expect(states).toEqual({ [`${desk.origin}/plates/tablet-1`]: state });
  });

  it('leaves out a device whose hub the page does not list, cannot ask, or names otherwise', () => {
    const plates = [
      via('phone-1', 'elsewhere', '10.0.0.9'),
      via('phone-2', 'spoof', '10.0.0.8'),
      via('phone-3', 'desk', '10.0.0.7'),
      via('phone-4', 'stage-pc-1', '10.0.0.7', { 'http-port': 9081 }),
      via('..', 'stage-pc-1', '10.0.0.7'),
      via('phone-5', 'stage-pc-1', 'stage.local'),
      via('phone-6', 'stage-pc-1', '10.0.0.7', { online: 'yes' }),
      via('phone-7', 'stage-pc-1', '10.0.0.7'),
    ];
    expect(devicesFrom(stations, { plates }).devices.map((device) => device.name)).toEqual(['phone-7']);
    for (const answer of [null, [], { plates: 'x', control: 'y' }, { control: { devices: {} } }]) expect(devicesFrom(stations, answer)).toEqual({ devices: [], states: {} });
  });

  it("reads this station's join code and the stream's device states, refusing what is not well formed", () => {
    expect(joinFrom({ control: { join } })?.address).toBe(join.address);
    expect(joinFrom({ control: { join: { ...join, code: 'K7Q2M4XQ' } } })).toBeNull();
    expect(joinFrom({ join })).toBeNull();
    expect(deviceStates({ ...state, devices: { 'phone-1': state, 'phone-2': { ...state, background: 'red;x' }, '..': state } })).toEqual(new Map([['phone-1', state]]));
    expect(deviceStates(JSON.parse(`{"devices": {"__proto__": ${JSON.stringify(state)}}}`))).toEqual(new Map([['__proto__', state]]));
    expect(deviceStates(state)).toEqual(new Map());
  });
});

describe('chosenTargets', () => {
  const devices = [
    { name: 'phone-1', hub: desk.origin, hubName: 'desk', online: true },
    { name: 'tablet-1', hub: desk.origin, hubName: 'desk', online: false },
    { name: 'phone-1', hub: stage.origin, hubName: 'stage-pc-1', online: true },
  ];
  const all = new Set([...stations.map((station) => station.origin), ...devices.map(deviceKey)]);

  it('sends to each chosen station, then its devices online through it, in the order shown', () => {
    expect(chosenTargets(stations, devices, all)).toEqual([
      { key: desk.origin, origin: desk.origin },
      { key: `${desk.origin}/plates/phone-1`, origin: desk.origin, device: 'phone-1' },
      { key: stage.origin, origin: stage.origin },
      { key: `${stage.origin}/plates/phone-1`, origin: stage.origin, device: 'phone-1' },
      { key: spoof.origin, origin: spoof.origin },
    ]);
    // A device alone, and nothing through a hub the page may not ask.
    expect(chosenTargets(stations, devices, new Set([`${stage.origin}/plates/phone-1`]))).toEqual([{ key: `${stage.origin}/plates/phone-1`, origin: stage.origin, device: 'phone-1' }]);
    expect(chosenTargets(stations, devices, all, (origin) => origin === desk.origin).map((target) => target.key)).toEqual([desk.origin, `${desk.origin}/plates/phone-1`]);
  });
});

describe("a device's requests at its hub", () => {
  const pageKey = 'ab'.repeat(32);
  afterEach(() => vi.unstubAllGlobals());

  /** A hub that proves every session and answers each signed request with `answer`, noting "METHOD url". */
  function stubHub(answer: (method: string, url: string) => { status: number; body: unknown }) {
    const heard: string[] = [];
    const keys = new Map<string, Uint8Array>();
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      if (url.endsWith('/session')) {
        const { nonce } = JSON.parse(String(init.body)) as { nonce: string };
        const session = 'cd'.repeat(32);
        const key = sessionKey(pageKey, nonce, session);
        keys.set(session, key);
        return new Response(JSON.stringify({ session, proof: stationProof(key, new URL(url).host) }));
      }
      heard.push(`${init.method} ${url}${init.body ? ` ${String(init.body)}` : ''}`);
      const [, id, counter] = /^Quillora ([0-9a-f]+)\.(\d+)\./.exec((init.headers as Record<string, string>).Authorization)!;
      const { status, body } = answer(init.method ?? 'GET', url);
      const text = JSON.stringify(body);
      return new Response(text, { status, headers: { 'Quillora-Proof': answerProof(keys.get(id!)!, Number(counter), status, text) } });
    });
    return heard;
  }

  it('sets, resets and removes a device by its name at the hub, and takes a new join code only when well formed', async () => {
    const heard = stubHub((method, url) =>
      url.endsWith('/join/new') ? { status: 200, body: { join: { ...join, code: 'AAAAAAAA' } } } : method === 'DELETE' && url.includes('tablet') ? { status: 404, body: { error: 'no plate named "tablet-9"' } } : { status: 200, body: state },
    );
    const link = new StationLink(desk.origin, pageKey);
    await expect(link.patchState({ lock: true }, 'phone-1')).resolves.toEqual({ state });
    await expect(link.reset('phone-1')).resolves.toEqual({ state });
    await expect(link.patchState({ lock: false })).resolves.toEqual({ state });
    await expect(link.removeDevice('phone-1')).resolves.toEqual({ removed: 'phone-1' });
    await expect(link.removeDevice('tablet-9')).resolves.toEqual({ error: 'no plate named "tablet-9"' });
    await expect(link.newJoinCode()).resolves.toEqual({ error: 'the plate answered something else' });
    expect(heard).toEqual([
      'PATCH http://10.0.0.5:9080/plates/phone-1/state {"lock":true}',
      'POST http://10.0.0.5:9080/plates/phone-1/reset',
      'PATCH http://10.0.0.5:9080/state {"lock":false}',
      'DELETE http://10.0.0.5:9080/plates/phone-1',
      'DELETE http://10.0.0.5:9080/plates/tablet-9',
      'POST http://10.0.0.5:9080/join/new',
    ]);
    expect(devicePath('phone 1', '/state')).toBe('/plates/phone%201/state');
  });
});
