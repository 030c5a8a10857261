import { describe, expect, it } from 'vitest';
import { changesUrl, stationOrigin, stationsFrom, readKey, readState, serverProblems, toggled } from './stations';

const self = 'http://10.0.0.5:9080';
const entry = (name: string, address: string, port: unknown = 9080, extra: object = {}) => ({ name, address, 'http-port': port, 'osc-port': 9000, ...extra });

describe('stationsFrom', () => {
  it('puts this station first under its own name, then the others by name, each origin once and proven only when said so', () => {
    const answer = {
      self: 'desk',
      plates: [
        entry('stage-right', '10.0.0.7', 9080, { proven: true }),
        entry('car-left', 'fe80::1%eth0', 9081, { proven: 'yes' }),
        entry('desk', '10.0.0.5', 9080, { self: true }),
        entry('desk-again', '10.0.0.5'),
        entry('stage-right', '10.0.0.7'),
        // A device, listed with its hub's address, is never a station of its own.
        entry('phone-1', '10.0.0.9', 9080, { via: 'stage-left', online: true }),
      ],
    };
    expect(stationsFrom(self, 'fallback', answer)).toEqual([
      { name: 'desk', origin: self, proven: true },
      { name: 'car-left', origin: 'http://[fe80::1%eth0]:9081', proven: false },
      { name: 'stage-right', origin: 'http://10.0.0.7:9080', proven: true },
    ]);
  });

  it.each([
    ['no answer', null],
    ['an array', []],
    ['plates not a list', { plates: 'x' }],
  ])('leaves this station alone under the fallback name for %s', (_, answer) => {
    expect(stationsFrom(self, 'fallback', answer)).toEqual([{ name: 'fallback', origin: self, proven: true }]);
  });

  it('drops entries that could make an address of anything else, and names that are not address literals', () => {
    const stations = [
      entry('', '10.0.0.8'),
      entry('path', '10.0.0.8/evil'),
      entry('user', 'evil.example@10.0.0.8'),
      entry('port-zero', '10.0.0.8', 0),
      entry('port-text', '10.0.0.8', '9080'),
      entry('port-big', '10.0.0.8', 70000),
      { name: 'no-address', 'http-port': 9080 },
      'not a record',
      entry('named', 'plate-3.local'),
      entry('bare-name', 'stage'),
      entry('good', '10.0.0.9'),
    ];
    expect(stationsFrom(self, 'me', { plates: stations }).map((p) => p.name)).toEqual(['me', 'good']);
  });
});

describe('readState', () => {
  const good = { background: '#0047BB', 'marker-type': 'tag', 'marker-colour': '#000', layout: 'pattern3', lock: true, fullscreen: false, 'marker-size': 40 };

  it('reads the fields the page shows', () => {
    expect(readState(good)).toEqual({ background: '#0047bb', 'marker-type': 'tag', 'marker-colour': '#000000', layout: 'pattern3', lock: true, fullscreen: false });
  });

  it.each([
    ['a colour that is not #rgb or #rrggbb', { ...good, background: 'red;background:url(x)' }],
    ['a colour of four digits', { ...good, 'marker-colour': '#0000' }],
    ['lock as text', { ...good, lock: 'true' }],
    ['no marker type', { ...good, 'marker-type': undefined }],
    ['an array', [good]],
  ])('refuses %s', (_, message) => {
    expect(readState(message)).toBeNull();
  });
});

describe('addresses and keys', () => {
  it('writes origins and stream addresses', () => {
    expect(stationOrigin('192.168.1.4', 9080)).toBe('http://192.168.1.4:9080');
    expect(stationOrigin('::1', 9080)).toBe('http://[::1]:9080');
    expect(changesUrl('http://[::1]:9080')).toBe('ws://[::1]:9080/changes');
  });

  it('reads a pasted key', () => {
    const key = 'AB'.repeat(32);
    expect(readKey(` ${key.slice(0, 30)}\n${key.slice(30)} `)).toBe('ab'.repeat(32));
    expect(readKey('ab'.repeat(31))).toBeNull();
    expect(readKey('zz'.repeat(32))).toBeNull();
  });

  it('ticks and clears one box of the choice', () => {
    const chosen = toggled(toggled(new Set(), 'http://c:1'), 'http://a:1');
    expect([...chosen]).toEqual(['http://c:1', 'http://a:1']);
    expect([...toggled(chosen, 'http://a:1')]).toEqual(['http://c:1']);
  });
});

describe('serverProblems', () => {
  it("gives the station's own servers that could not start, as its sheet words them", () => {
    const listening = { port: 9000, listening: true };
    const control = {
      on: true,
      name: 'desk',
      osc: { port: 9000, listening: false, error: 'OSC port 9000 cannot be used: in use by another program', cause: 'in use by another program' },
      oscTcp: listening,
      http: { port: 9080, listening: true },
    };
    expect(serverProblems({ self: 'desk', plates: [], control })).toEqual(['OSC port 9000: in use by another program']);
    expect(serverProblems({ self: 'desk', plates: [], control: { ...control, osc: listening } })).toEqual([]);
    for (const answer of [null, { self: 'desk', plates: [] }, { control: 'broken' }]) expect(serverProblems(answer)).toEqual([]);
  });
});
