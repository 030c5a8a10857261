import { describe, expect, it } from 'vitest';
import { defaultPlate } from '../plate/plateRecord';
import { deviceLimits } from '../plate/values';
import { helloText, invokeText, readHubMessage, readJoinCode, socketProtocol, withinBytes } from './protocol';

const token = 'ab'.repeat(32);

describe("reading the hub's messages", () => {
  it.each([
    ['a first welcome', { type: 'welcome', name: 'phone-1', token, hub: 'stage-pc-1' }, { type: 'welcome', name: 'phone-1', token, hub: 'stage-pc-1' }],
    ['a welcome back, without a token', { type: 'welcome', name: 'phone-1', hub: 'stage-pc-1' }, { type: 'welcome', name: 'phone-1', token: null, hub: 'stage-pc-1' }],
    ['a load', { type: 'load', plate: { backgroundColor: '#0047bb' }, locked: true, fullscreen: false }, { type: 'load', plate: { backgroundColor: '#0047bb' }, locked: true, fullscreen: false }],
    ['a core message', { type: 'message', message: { seq: 3, plate: { iconSize: 40 }, locked: false } }, { type: 'message', message: { seq: 3, plate: { iconSize: 40 }, locked: false } }],
    ['a reply', { type: 'reply', id: 7, value: true }, { type: 'reply', id: 7, value: true }],
    ['a reply without a value', { type: 'reply', id: 7 }, { type: 'reply', id: 7, value: null }],
    ['a refusal', { type: 'reply', id: 7, error: 'not for devices' }, { type: 'reply', id: 7, error: 'not for devices' }],
    ['a removal', { type: 'removed' }, { type: 'removed' }],
  ])('takes %s', (_, sent, read) => {
    expect(readHubMessage(JSON.stringify(sent))).toEqual({ message: read });
  });

  it.each([
    ['binary data', new ArrayBuffer(4), 'a binary message'],
    ['text that is not JSON', '{"type": "load"', 'a message that is not JSON'],
    ['a list', '[1, 2]', 'a message that is not a record'],
    ['an unknown type', '{"type": "reboot"}', 'unknown message type "reboot"'],
    ['a welcome with a bad token', JSON.stringify({ type: 'welcome', name: 'phone-1', token: 'AB'.repeat(32), hub: 'h' }), 'welcome: the token is not 64 hex digits'],
    ['a welcome with a name no controller can address', JSON.stringify({ type: 'welcome', name: 'phone 1', hub: 'h' }), 'welcome: the name is not a station name'],
    ['a plate with an unknown field', JSON.stringify({ type: 'load', plate: { wallpaper: 1 }, locked: false, fullscreen: false }), 'load plate: unknown field "wallpaper"'],
    ['a plate value out of range', JSON.stringify({ type: 'message', message: { seq: 1, plate: { iconSize: 500 } } }), 'message plate: iconSize: 500 is not allowed'],
    ['a message without a seq', JSON.stringify({ type: 'message', message: { locked: true } }), 'a message without a valid seq'],
    ['a lock that is not a flag', JSON.stringify({ type: 'message', message: { seq: 2, locked: 'yes' } }), 'message locked: not true or false'],
    ['a load without its flags', JSON.stringify({ type: 'load', plate: {} }), 'load: locked and fullscreen must be true or false'],
    ['a reply without an id', JSON.stringify({ type: 'reply', value: 1 }), 'reply: without a valid id'],
  ])('refuses %s', (_, data, error) => {
    expect(readHubMessage(data)).toEqual({ error });
  });

  it('refuses a message over the limit before parsing it, counting bytes, not characters', () => {
    const padding = (n: number, char: string) => JSON.stringify({ type: 'removed', padding: char.repeat(n) });
    expect(readHubMessage(padding(deviceLimits.messageBytes, 'a'))).toEqual({ error: `a message over ${deviceLimits.messageBytes} bytes`, tooLarge: true });
    // Each "é" is two bytes: under the limit in characters, over it in bytes.
    const wide = padding(deviceLimits.messageBytes / 2, 'é');
    expect(wide.length).toBeLessThan(deviceLimits.messageBytes);
    expect(readHubMessage(wide)).toMatchObject({ tooLarge: true });
    expect(withinBytes('é'.repeat(10), 20)).toBe(true);
    expect(withinBytes('é'.repeat(10), 19)).toBe(false);
  });
});

describe("the device's messages", () => {
  it('builds the hello as the hub reads it', () => {
    const screen = { cssWidth: 390, cssHeight: 844, ratio: 3, mm: { width: 64.6, height: 139.81 }, mmSource: 'model' as const, model: 'iPhone 14' };
    const hello = { name: '', screen, plate: { ...defaultPlate }, locked: false, fullscreen: true, changedAway: true };
    expect(JSON.parse(helloText(hello))).toEqual({ type: 'hello', ...hello });
    expect(JSON.parse(invokeText(4, 'reportState', { locked: true }))).toEqual({ type: 'invoke', id: 4, operation: 'reportState', args: { locked: true } });
  });

  it('offers the join code at the first join and the token after', () => {
    expect(socketProtocol({ code: 'K7Q2M4XP' })).toBe('quillora-join.K7Q2M4XP');
    expect(socketProtocol({ token })).toBe(`quillora-device.${token}`);
  });

  it.each([
    ['K7Q2M4XP', 'K7Q2M4XP'],
    ['k7q2m4xp', 'K7Q2M4XP'],
    ['K7Q2M4X', null],
    ['K7Q2M4XPQ', null],
    ['K7Q2M4XI', null],
    ['K7Q2M4XU', null],
    ['', null],
  ])('reads the join code %j as %j', (text, code) => {
    expect(readJoinCode(text)).toBe(code);
  });
});
