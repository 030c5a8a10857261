import { describe, expect, it } from 'vitest';
import { deviceLine, joinValidity, maxDevices, readDevices, readJoin, readQrRows, validDeviceName } from './joinDevices';

const join = { address: 'http://192.168.1.20:9080/join/K7Q2M4XP', code: 'K7Q2M4XP', qr: ['10', '01'], expires: '2027-01-04T10:40:00Z' };
const screen = { cssWidth: 390, cssHeight: 844, ratio: 3, mm: null, mmSource: 'unknown', model: null };

describe('readJoin', () => {
  it('reads a join code whose address ends in it', () => {
    expect(readJoin(join)).toEqual(join);
    expect(readJoin({ ...join, address: 'http://[fe80::1]:9080/join/K7Q2M4XP', expires: 7 })).toEqual({ ...join, address: 'http://[fe80::1]:9080/join/K7Q2M4XP', expires: null });
    // A code that cannot be drawn still gives its address, to type in.
    expect(readJoin({ ...join, qr: ['10', '1'] })?.qr).toEqual([]);
  });

  it.each([
    ['nothing', null],
    ['an address for another code', { ...join, address: 'http://192.168.1.20:9080/join/AAAAAAAA' }],
    ['a code with a letter the hub never uses', { ...join, code: 'K7Q2M4XU', address: 'http://192.168.1.20:9080/join/K7Q2M4XU' }],
    ['a code in lower case', { ...join, code: 'k7q2m4xp', address: 'http://192.168.1.20:9080/join/k7q2m4xp' }],
    ['a host name anyone can answer for', { ...join, address: 'http://stage-pc.local:9080/join/K7Q2M4XP' }],
    ['another scheme', { ...join, address: 'javascript://192.168.1.20:9080/join/K7Q2M4XP' }],
    ['more after the code', { ...join, address: 'http://192.168.1.20:9080/join/K7Q2M4XP/x' }],
    ['no address', { code: 'K7Q2M4XP' }],
  ])('refuses %s', (_, value) => {
    expect(readJoin(value)).toBeNull();
  });
});

describe('joinValidity', () => {
  const now = new Date(2027, 0, 3, 10, 40).getTime();
  const until = (date: Date) => joinValidity({ ...join, expires: date.toISOString() }, now);

  it('says until when the code admits devices, in local time, and when it no longer does', () => {
    expect(until(new Date(2027, 0, 4, 10, 40))).toBe('Valid until 10:40 tomorrow');
    expect(until(new Date(2027, 0, 3, 23, 5))).toBe('Valid until 23:05');
    expect(until(new Date(2027, 0, 9, 8, 0))).toBe('Valid until 08:00 on 2027-01-09');
    expect(until(new Date(now))).toBe('This code has expired: press "New join code"');
    expect(joinValidity({ ...join, expires: 'soon' }, now)).toBeNull();
    expect(joinValidity({ ...join, expires: null }, now)).toBeNull();
  });
});

describe('readQrRows', () => {
  it('takes only a square of modules no larger than a QR code', () => {
    expect(readQrRows(['101', '010', '111'])).toEqual(['101', '010', '111']);
    for (const rows of [[], ['10', '0x'], ['10', 1], 'not rows', Array(178).fill('1'.repeat(178))]) expect(readQrRows(rows)).toEqual([]);
  });
});

describe('readDevices', () => {
  it('reads the devices by name, each once, leaving out what is not a device', () => {
    const devices = readDevices([
      { name: 'tablet-1', online: false, screen: null, state: {} },
      { name: 'phone-1', online: true, screen, state: {} },
      { name: 'phone-1', online: false },
      { name: 'phone-2', online: 'yes' },
      { name: '..', online: true },
      { name: 'phone/../state', online: true },
      { online: true },
      'phone-3',
      { name: 'phone-4', online: true, screen: { cssWidth: -1, cssHeight: 844 } },
    ]);
    expect(devices).toEqual([
      { name: 'phone-1', online: true, screen: { cssWidth: 390, cssHeight: 844 } },
      { name: 'phone-4', online: true, screen: null },
      { name: 'tablet-1', online: false, screen: null },
    ]);
    expect(readDevices({ name: 'phone-1', online: true })).toEqual([]);
    const many = Array.from({ length: 100 }, (_, i) => ({ name: `phone-${i}`, online: true }));
    expect(readDevices(many)).toHaveLength(maxDevices);
  });

  it('says online with its screen, or away', () => {
    expect(readDevices([{ name: 'phone-1', online: true, screen }]).map(deviceLine)).toEqual(['Online, 390 × 844']);
    expect(deviceLine({ name: 'phone-1', online: false, screen: null })).toBe('Away');
  });

  it.each([
    ['camera-a', true],
    ['car_2.left', true],
    ['', false],
    ['.', false],
    ['...', false],
    ['a b', false],
    ['a'.repeat(64), false],
    ['phone%2f', false],
  ])('takes %j as a name: %s', (name, valid) => {
    expect(validDeviceName(name)).toBe(valid);
  });
});
