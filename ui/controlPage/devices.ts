import { maxDevices, readDevice, readJoin, validDeviceName, type JoinCode } from '../controls/joinDevices';
import { readState, stationOrigin, validAddress, validPort, type StationAddress, type StationState } from './stations';

/**
 * A device (a phone or tablet joined to a station) as the page shows it: always as its hub's,
 * reached only through the hub's origin, never as a station of its own, since a list from the
 * network could name any address for it.
 */
export interface DeviceAddress {
  name: string;
  /** The origin of its hub, a station the page lists: every request about the device goes there. */
  hub: string;
  /** The hub's name as the page shows it. */
  hubName: string;
  online: boolean;
}

/** The device's key among the page's rows and choices, apart from every station's origin. */
export function deviceKey(device: Pick<DeviceAddress, 'hub' | 'name'>): string {
  return `${device.hub}/plates/${device.name}`;
}

/** The path of a request about a device at its hub: `/plates/<name>` and what follows. */
export function devicePath(name: string, rest = ''): string {
  return `/plates/${encodeURIComponent(name)}${rest}`;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** The devices to show and the states this station's list gives for its own. */
export interface ListedDevices {
  devices: DeviceAddress[];
  /** By device key. */
  states: Record<string, StationState>;
}

/**
 * The devices in this station's GET /plates answer, given the stations the page lists from it
 * (this station first): this station's own from its "control" report, then each entry with a
 * `via` whose address and port are those of a listed, proven station of that name. A device
 * claiming a hub the page does not list, or another name for a listed one, is left out: the
 * page acts on a device only through its hub. Sorted by hub as listed, then by name.
 */
export function devicesFrom(stations: readonly StationAddress[], answer: unknown): ListedDevices {
  const found = isRecord(answer) ? answer : {};
  const self = stations[0];
  const byKey = new Map<string, DeviceAddress>();
  const states: Record<string, StationState> = {};
  const own: unknown[] = isRecord(found.control) && Array.isArray(found.control.devices) ? found.control.devices.slice(0, maxDevices) : [];
  for (const entry of own) {
    const device = readDevice(entry);
    if (!self || !device || !isRecord(entry)) continue;
    const key = deviceKey({ hub: self.origin, name: device.name });
    if (byKey.has(key)) continue;
    byKey.set(key, { name: device.name, hub: self.origin, hubName: self.name, online: device.online });
    const state = readState(entry.state);
    if (state) states[key] = state;
  }
  for (const entry of Array.isArray(found.plates) ? found.plates : []) {
    if (!isRecord(entry) || typeof entry.via !== 'string' || !validDeviceName(entry.name) || typeof entry.online !== 'boolean') continue;
    if (!validAddress(entry.address) || !validPort(entry['http-port'])) continue;
    const origin = stationOrigin(entry.address, entry['http-port']);
    const hub = stations.find((station) => station.proven && station.origin === origin && station.name === entry.via);
    if (!hub) continue;
    const key = deviceKey({ hub: hub.origin, name: entry.name });
    if (!byKey.has(key)) byKey.set(key, { name: entry.name, hub: hub.origin, hubName: hub.name, online: entry.online });
  }
  const order = new Map(stations.map((station, index) => [station.origin, index]));
  const devices = [...byKey.values()].sort((a, b) => (order.get(a.hub) ?? 0) - (order.get(b.hub) ?? 0) || a.name.localeCompare(b.name));
  return { devices, states };
}

/** This station's join code from its GET /plates answer ("control", as its sheet shows it), or null. */
export function joinFrom(answer: unknown): JoinCode | null {
  return isRecord(answer) && isRecord(answer.control) ? readJoin(answer.control.join) : null;
}

/** The states of a hub's devices online in one of its stream's messages (`"devices": {"phone-1": {...}}`), each checked. */
export function deviceStates(message: unknown): Map<string, StationState> {
  const listed = isRecord(message) && isRecord(message.devices) ? message.devices : {};
  const states = new Map<string, StationState>();
  for (const [name, value] of Object.entries(listed).slice(0, maxDevices)) {
    const state = validDeviceName(name) ? readState(value) : null;
    if (state) states.set(name, state);
  }
  return states;
}

/** "phone-1 via stage-pc-1". */
export function deviceTitle(device: DeviceAddress): string {
  return `${device.name} via ${device.hubName}`;
}

/** Where a change goes: a station's own state, or one of a hub's devices. */
export interface Target {
  /** The row and choice it is shown by: a station's origin or a device's key. */
  key: string;
  /** The station the request goes to. */
  origin: string;
  /** The device's name at that station; absent for the station itself. */
  device?: string;
}

/**
 * The chosen targets a change goes to, in the order shown: stations the page may ask, then
 * under each the devices online of a hub it may ask.
 */
export function chosenTargets(
  stations: readonly StationAddress[],
  devices: readonly DeviceAddress[],
  chosen: ReadonlySet<string>,
  mayAsk: (origin: string) => boolean = () => true,
): Target[] {
  const targets: Target[] = [];
  for (const station of stations) {
    if (!mayAsk(station.origin)) continue;
    if (chosen.has(station.origin)) targets.push({ key: station.origin, origin: station.origin });
    for (const device of devices) {
      const key = deviceKey(device);
      if (device.hub === station.origin && device.online && chosen.has(key)) targets.push({ key, origin: station.origin, device: device.name });
    }
  }
  return targets;
}
