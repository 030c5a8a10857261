import { describe, expect, it, vi } from 'vitest';
import { controlProblems, controlStorageKey, createSetControl, qrPath, readControlStatus, type ControlStatus } from './setControl';

const server = { port: 9000, listening: true };
const running: ControlStatus = {
  on: true,
  name: 'stage-pc-1',
  osc: server,
  oscTcp: server,
  multicast: null,
  http: { ...server, port: 9080 },
  page: { address: 'http://192.168.1.20:9080/', qr: ['10', '01'] },
  join: { address: 'http://192.168.1.20:9080/join/K7Q2M4XP', code: 'K7Q2M4XP', qr: ['10', '01'], expires: '2027-01-04T10:40:00Z' },
  devices: [{ name: 'phone-1', online: true, screen: { cssWidth: 390, cssHeight: 844 } }],
};
const stopped: ControlStatus = {
  ...running,
  on: false,
  osc: { ...server, listening: false },
  oscTcp: { ...server, listening: false },
  http: { ...server, port: 9080, listening: false },
  page: null,
  join: null,
  devices: [],
};

function memoryStorage(start: Record<string, string> = {}): Storage {
  const items = new Map(Object.entries(start));
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
    clear: () => items.clear(),
    key: () => null,
    get length() {
      return items.size;
    },
  };
}

/** A host that runs control as asked and reports it like the program. */
function fakeHost(startOn: boolean) {
  let on = startOn;
  const calls: string[] = [];
  const invoke = vi.fn(async (operation: string, args: object) => {
    calls.push(operation === 'setControl' ? `setControl(${String((args as { on: boolean }).on)})` : operation);
    if (operation === 'setControl') on = (args as { on: boolean }).on;
    return on ? running : stopped;
  });
  return { invoke, calls };
}

describe('readControlStatus', () => {
  it('reads the host report and refuses what is not one', () => {
    expect(readControlStatus(running)).toEqual(running);
    expect(readControlStatus({ ...running, osc: { port: '9000', listening: true } })).toBeNull();
    expect(readControlStatus({ on: true })).toBeNull();
    expect(readControlStatus(null)).toBeNull();
    // A host before joining, or a list that is not one: no join code, no devices.
    expect(readControlStatus({ ...running, join: undefined, devices: 'phone-1' })).toEqual({ ...running, join: null, devices: [] });
    // A code that is not a square of modules is not drawn; the address still shows.
    expect(readControlStatus({ ...running, page: { address: 'http://a:1/', qr: ['10', '1'] } })?.page).toEqual({ address: 'http://a:1/', qr: [] });
  });
});

describe('controlProblems', () => {
  it("names each port's cause, gives other reasons as the host wrote them, and nothing when off", () => {
    const failed = (port: number, cause: string) => ({ port, listening: false, error: `port ${port} cannot be used: ${cause}`, cause });
    const trouble: ControlStatus = {
      ...running,
      osc: failed(9000, 'in use by another program'),
      oscTcp: failed(9000, 'in use by another program'),
      multicast: failed(9001, 'no such address on this computer'),
      http: { port: 80, listening: false, error: 'key file /k: no such file' },
    };
    expect(controlProblems(trouble)).toEqual([
      'OSC port 9000: in use by another program',
      'OSC over TCP port 9000: in use by another program',
      'Multicast port 9001: no such address on this computer',
      'key file /k: no such file',
    ]);
    const refused = { port: 80, listening: false, error: 'HTTP port 80 cannot be used: permission refused', cause: 'permission refused' };
    expect(controlProblems({ ...running, http: refused })).toEqual(['HTTP port 80: permission refused']);
    expect(controlProblems(running)).toEqual([]);
    expect(controlProblems({ ...trouble, on: false })).toEqual([]);
  });
});

describe('qrPath', () => {
  it('draws each run of dark modules in a row as one rectangle', () => {
    expect(qrPath(['1101', '0000', '0111'])).toBe('M0 0h2v1h-2zM3 0h1v1h-1zM1 2h3v1h-3z');
  });
});

describe('createSetControl', () => {
  it.each([
    // remembered, running at start (the command line), host calls, running after
    ['left on: starts control', 'on', false, ['controlStatus', 'setControl(true)'], true],
    ['left off: leaves it off', undefined, false, ['controlStatus'], false],
    ['the command line wins over a switch left off', undefined, true, ['controlStatus'], true],
    ['already running after a reload: asks nothing more', 'on', true, ['controlStatus'], true],
  ] as const)('%s', async (_, remembered, startOn, expectedCalls, endsOn) => {
    const host = fakeHost(startOn);
    const storage = memoryStorage(remembered ? { [controlStorageKey]: remembered } : {});
    const control = createSetControl({ storage, invoke: host.invoke, log: vi.fn() });
    await control.start();
    expect(host.calls).toEqual(expectedCalls);
    expect(control.current()?.on).toBe(endsOn);
    // Starting never changes what is remembered.
    expect(storage.getItem(controlStorageKey)).toBe(remembered ?? null);
  });

  it('remembers the switch, tells its listeners, and still asks the host when storage refuses', async () => {
    const host = fakeHost(false);
    const storage = memoryStorage();
    const control = createSetControl({ storage, invoke: host.invoke, log: vi.fn() });
    const seen: (boolean | undefined)[] = [];
    control.subscribe((status) => seen.push(status?.on));
    await control.start();
    await control.set(true);
    expect(storage.getItem(controlStorageKey)).toBe('on');
    await control.set(false);
    expect(storage.getItem(controlStorageKey)).toBeNull();
    expect(seen).toEqual([false, true, false]);

    const log = vi.fn();
    const refusing = { ...memoryStorage(), setItem: () => { throw new Error('quota'); } };
    const stubborn = createSetControl({ storage: refusing, invoke: host.invoke, log });
    await stubborn.set(true);
    expect(stubborn.current()?.on).toBe(true);
    expect(log).toHaveBeenCalledWith(expect.stringContaining('could not be remembered'));
  });

  it('logs a refused or malformed answer and keeps the last status', async () => {
    const log = vi.fn();
    const control = createSetControl({ storage: memoryStorage(), invoke: async () => ({ on: 'yes' }), log });
    await control.start();
    expect(control.current()).toBeNull();
    expect(log).toHaveBeenCalledWith(expect.stringContaining('malformed'));
    const refused = createSetControl({ storage: memoryStorage(), invoke: () => Promise.reject(new Error('not permitted')), log });
    await refused.set(true);
    expect(log).toHaveBeenLastCalledWith('quillora: set control could not be turned on: not permitted');
  });
});

describe('joining devices through the host', () => {
  it('takes the status asked again, or that a new code or a removal answers with, and gives the reason of a refusal', async () => {
    const fresh = { ...running, join: { ...running.join!, address: 'http://192.168.1.20:9080/join/M4XPK7Q2', code: 'M4XPK7Q2' } };
    const invoke = vi.fn(async (operation: string, args: object) => {
      if (operation === 'newJoinCode') return fresh;
      if (operation === 'controlStatus') return running;
      if (operation === 'removeDevice' && (args as { name: string }).name === 'phone-1') return { ...fresh, devices: [] };
      throw new Error(`no device named "${(args as { name: string }).name}"`);
    });
    const log = vi.fn();
    const control = createSetControl({ storage: memoryStorage(), invoke, log });
    const seen: (string | undefined)[] = [];
    control.subscribe((status) => seen.push(status?.join?.code));
    await control.refresh();
    await expect(control.newJoinCode()).resolves.toBeNull();
    await expect(control.removeDevice('phone-1')).resolves.toBeNull();
    expect(control.current()?.devices).toEqual([]);
    expect(seen).toEqual(['K7Q2M4XP', 'M4XPK7Q2', 'M4XPK7Q2']);
    await expect(control.removeDevice('phone-9')).resolves.toBe('no device named "phone-9"');
    expect(log).toHaveBeenLastCalledWith('quillora: phone-9 could not be removed: no device named "phone-9"');
    expect(invoke.mock.calls.map(([operation, args]) => [operation, args])).toEqual([
      ['controlStatus', {}],
      ['newJoinCode', {}],
      ['removeDevice', { name: 'phone-1' }],
      ['removeDevice', { name: 'phone-9' }],
    ]);
  });
});
