import { describe, expect, it } from 'vitest';
import { defaultPlate, type Plate } from '../plate/plateRecord';
import { deviceLimits } from '../plate/values';
import { createDeviceLink, type LinkStatus, type SocketLike } from './deviceLink';
import { createDeviceStore, deviceStorageKey } from './deviceRecord';
import type { CoreMessage } from './protocol';
import { reconnectPauseMs } from './reconnect';

const token = '0f'.repeat(32);
const screen = { cssWidth: 390, cssHeight: 844, ratio: 3, mm: null, mmSource: 'unknown' as const, model: null };

class FakeSocket implements SocketLike {
  sent: Record<string, unknown>[] = [];
  closed = false;
  onopen: (() => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  constructor(readonly protocol: string) {}
  send(text: string) {
    this.sent.push(JSON.parse(text) as Record<string, unknown>);
  }
  close() {
    this.closed = true;
  }
  hear(message: object) {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
  drop(code = 1006) {
    this.onclose?.({ code });
  }
  of(type: string) {
    return this.sent.filter((m) => m.type === type);
  }
}

/** A link over fake sockets and timers, with a page whose plate and lock the test sets. */
function setUp(options: { joined?: boolean; code?: string | null; name?: string; codeValid?: boolean | null } = {}) {
  const storage = new Map<string, string>();
  if (options.joined) storage.set(deviceStorageKey, JSON.stringify({ token, name: 'phone-1', hub: 'http://hub:9080', changedAway: false }));
  const store = createDeviceStore(
    { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v), removeItem: (k) => void storage.delete(k) },
    () => {},
  );
  const sockets: FakeSocket[] = [];
  const pauses: number[] = [];
  let due: (() => void) | null = null;
  const dispatched: CoreMessage[] = [];
  const statuses: LinkStatus[] = [];
  const page = { plate: { ...defaultPlate } as Plate, locked: false };
  const link = createDeviceLink({
    hub: 'http://hub:9080',
    open: (url, protocol) => {
      expect(url).toBe('ws://hub:9080/device/socket');
      const socket = new FakeSocket(protocol);
      sockets.push(socket);
      return socket;
    },
    store,
    code: options.code === undefined ? (options.joined ? null : 'K7Q2M4XP') : options.code,
    name: options.name ?? '',
    state: () => ({ plate: page.plate, locked: page.locked, fullscreen: false, screen }),
    dispatch: (message) => {
      dispatched.push(message);
      if (message.plate) page.plate = { ...page.plate, ...message.plate };
    },
    fullscreenAsked: () => {},
    codeValid: async () => options.codeValid ?? true,
    status: (status) => statuses.push(status),
    after: (ms, run) => {
      pauses.push(ms);
      due = run;
      return () => {
        due = null;
      };
    },
    log: () => {},
  });
  const socket = () => sockets[sockets.length - 1];
  /** The pending retry runs, and its socket opens. */
  const retryNow = () => {
    const run = due;
    due = null;
    run?.();
    socket().onopen?.();
  };
  const welcome = (withToken = false) => socket().hear({ type: 'welcome', name: 'phone-1', hub: 'stage-pc-1', ...(withToken ? { token } : {}) });
  /** The page's report of its state, as its reporter makes it. */
  const report = (applied = 0) => link.report('reportState', { locked: page.locked, plate: page.plate, applied });
  return { link, store, storage, sockets, socket, pauses, dispatched, statuses, page, retryNow, welcome, report };
}

describe('the link to the hub', () => {
  it('joins with the code, keeps the token it is given, and rejoins with the token', () => {
    const t = setUp();
    t.link.start();
    expect(t.socket().protocol).toBe('quillora-join.K7Q2M4XP');
    t.socket().onopen?.();
    expect(t.socket().of('hello')).toEqual([{ type: 'hello', name: '', screen, plate: defaultPlate, locked: false, fullscreen: false, changedAway: false }]);
    t.welcome(true);
    expect(t.link.status()).toBe('online');
    expect(t.store.record()).toEqual({ token, name: 'phone-1', hub: 'http://hub:9080', changedAway: false });

    t.socket().drop();
    expect(t.link.status()).toBe('away');
    t.retryNow();
    expect(t.socket().protocol).toBe(`quillora-device.${token}`);
    expect(t.socket().of('hello')[0]).toMatchObject({ name: 'phone-1' });
    t.welcome();
    expect(t.statuses).toEqual(['online', 'away', 'online']);
  });

  it('waits longer after each failed try, up to 5 s, and starts again once welcomed', () => {
    const t = setUp({ joined: true });
    t.link.start();
    for (let i = 0; i < 7; i += 1) {
      t.socket().drop();
      const run = t.pauses.length;
      expect(run).toBe(i + 1);
      t.retryNow();
    }
    expect(t.pauses).toEqual([250, 500, 1000, 2000, 4000, 5000, 5000]);
    t.welcome();
    t.socket().drop();
    expect(t.pauses.at(-1)).toBe(250);
    expect([0, 4, 5, 50].map(reconnectPauseMs)).toEqual([250, 4000, 5000, 5000]);
  });

  it("hands the hub's messages to the page with seqs of its own and acknowledges in the hub's", () => {
    const t = setUp({ joined: true });
    t.link.start();
    t.socket().onopen?.();
    t.welcome();
    t.socket().hear({ type: 'message', message: { seq: 1, plate: { iconSize: 40 } } });
    t.socket().hear({ type: 'message', message: { seq: 2, locked: true } });
    // Repeated: the page acknowledges its latest again, nothing is applied twice.
    t.socket().hear({ type: 'message', message: { seq: 2, locked: true } });
    expect(t.dispatched).toEqual([{ seq: 1, plate: { iconSize: 40 } }, { seq: 2, locked: true }, { seq: 2 }]);
    void t.report(2);
    expect(t.socket().of('invoke').at(-1)).toMatchObject({ operation: 'reportState', args: { applied: 2 } });

    // The hub restarted: its new core counts from 1; the page's seqs go on.
    t.socket().drop();
    t.retryNow();
    t.welcome();
    t.socket().hear({ type: 'load', plate: { iconSize: 60 }, locked: false, fullscreen: false });
    t.socket().hear({ type: 'message', message: { seq: 1, plate: { iconSize: 70 } } });
    expect(t.dispatched.slice(3)).toEqual([
      { seq: 3, plate: { iconSize: 60 }, locked: false, fullscreen: false },
      { seq: 4, plate: { iconSize: 70 } },
    ]);
    void t.report(3);
    void t.report(4);
    expect(t.socket().of('invoke').map((m) => (m.args as { applied: number }).applied)).toEqual([0, 1]);
    // An acknowledgement from before the restart means nothing to the new core.
    void t.report(2);
    expect(t.socket().of('invoke').at(-1)).toMatchObject({ args: { applied: 0 } });
  });

  it('resolves reports by the replies and refuses what a device does not do', async () => {
    const t = setUp({ joined: true });
    t.link.start();
    t.socket().onopen?.();
    t.welcome();
    const drawn = t.link.report('reportDrawn', { drawn: {} });
    const id = t.socket().of('invoke')[0].id;
    t.socket().hear({ type: 'reply', id, error: 'no shot log' });
    await expect(drawn).rejects.toThrow('no shot log');
    await expect(t.link.report('savePlate', {})).rejects.toThrow('savePlate is not for a device');
    const still = { png: 'A'.repeat(deviceLimits.stillMessageBytes) };
    await expect(t.link.report('reportStill', still)).rejects.toThrow('reportStill is larger than the hub takes');
    await expect(t.link.report('reportStill', { png: 'A'.repeat(deviceLimits.messageBytes) })).toBeInstanceOf(Promise);
  });
});

describe('changes while away', () => {
  it("are flagged and kept, win at the rejoin, and the hold's latest reports go after the welcome", () => {
    const t = setUp({ joined: true });
    t.link.start();
    t.socket().onopen?.();
    t.welcome();
    t.socket().drop();
    // Changed by hand while away: flagged, and the flag survives a reload.
    t.page.plate = { ...t.page.plate, backgroundColor: '#0047bb' };
    void t.report();
    void t.link.report('reportDrawn', { drawn: 1 });
    void t.link.report('reportDrawn', { drawn: 2 });
    expect(JSON.parse(t.storage.get(deviceStorageKey) ?? '{}')).toMatchObject({ changedAway: true });
    t.retryNow();
    expect(t.socket().of('hello')[0]).toMatchObject({ changedAway: true, plate: { backgroundColor: '#0047bb' } });
    t.welcome();
    expect(t.store.record()?.changedAway).toBe(false);
    // The hello carried the state: only the latest drawing follows.
    expect(t.socket().of('invoke')).toEqual([{ type: 'invoke', id: 1, operation: 'reportDrawn', args: { drawn: 2 } }]);
  });

  it.each([
    ['a report of what the hub knows', () => {}, false],
    // Once changed by hand, the device's plate wins, even where the change was undone.
    ['a lock by hand, undone', (t: ReturnType<typeof setUp>) => {
      t.page.locked = true;
      void t.report();
      t.page.locked = false;
    }, true],
    ['a lock by hand', (t: ReturnType<typeof setUp>) => {
      t.page.locked = true;
    }, true],
  ])('%s while away: flagged %s', (_, act, flagged) => {
    const t = setUp({ joined: true });
    t.link.start();
    t.socket().onopen?.();
    t.welcome();
    t.socket().drop();
    act(t);
    void t.report();
    t.retryNow();
    expect(t.socket().of('hello')[0]).toMatchObject({ changedAway: flagged });
  });

  it("does not take the report of a hub's change, sent after the hub was lost, for a change by hand", () => {
    const t = setUp({ joined: true });
    t.link.start();
    t.socket().onopen?.();
    t.welcome();
    t.socket().hear({ type: 'message', message: { seq: 1, plate: { iconSize: 30 }, locked: true } });
    t.page.locked = true;
    t.socket().drop();
    void t.report(1);
    t.retryNow();
    expect(t.socket().of('hello')[0]).toMatchObject({ changedAway: false, locked: true, plate: { iconSize: 30 } });
  });
});

describe('the end of a link', () => {
  it('forgets the token when removed, and says so; it does not try again', () => {
    const t = setUp({ joined: true });
    t.link.start();
    t.socket().onopen?.();
    t.welcome();
    t.socket().hear({ type: 'removed' });
    t.socket().drop(4403);
    expect(t.link.status()).toBe('removed');
    expect(t.store.record()).toBeNull();
    expect(t.store.lastName()).toBe('phone-1');
    expect(t.pauses).toEqual([]);
  });

  it('a first join into a full set says so and does not try again', () => {
    const t = setUp();
    t.link.start();
    t.socket().onopen?.();
    t.socket().drop(4409);
    expect(t.link.status()).toBe('full');
    expect(t.pauses).toEqual([]);
  });

  it('forgets a refused token', () => {
    const t = setUp({ joined: true });
    t.link.start();
    t.socket().onopen?.();
    t.socket().drop(4401);
    expect(t.link.status()).toBe('refused');
    expect(t.store.record()).toBeNull();
  });

  it('opened again from a join address, rejoins with its token; a refused token joins with the code under its name', () => {
    const kept = setUp({ joined: true, code: 'K7Q2M4XP', name: 'phone-1' });
    kept.link.start();
    expect(kept.socket().protocol).toBe(`quillora-device.${token}`);
    kept.socket().onopen?.();
    kept.welcome();
    expect(kept.link.status()).toBe('online');
    expect(kept.sockets.length).toBe(1);
    expect(kept.store.record()?.token).toBe(token);

    const refused = setUp({ joined: true, code: 'K7Q2M4XP', name: 'phone-1' });
    refused.link.start();
    refused.socket().onopen?.();
    refused.socket().drop(4401);
    expect(refused.sockets.map((s) => s.protocol)).toEqual([`quillora-device.${token}`, 'quillora-join.K7Q2M4XP']);
    expect(refused.pauses).toEqual([]);
    refused.socket().onopen?.();
    expect(refused.socket().of('hello')[0]).toMatchObject({ name: 'phone-1' });
    const fresh = 'a1'.repeat(32);
    refused.socket().hear({ type: 'welcome', name: 'phone-1', hub: 'stage-pc-1', token: fresh });
    expect(refused.link.status()).toBe('online');
    expect(refused.statuses).not.toContain('refused');
    expect(refused.store.record()).toMatchObject({ token: fresh, name: 'phone-1' });
  });

  it.each([
    [false, 'codeRefused', 0],
    [null, 'joining', 1],
    [true, 'joining', 1],
  ])('at a first join whose socket did not open, asks whether the code holds (%s)', async (valid, status, retries) => {
    const t = setUp({ codeValid: valid });
    t.link.start();
    t.socket().drop();
    await new Promise((done) => setTimeout(done, 0));
    expect(t.link.status()).toBe(status);
    expect(t.pauses.length).toBe(retries);
  });
});
