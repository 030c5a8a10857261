import { changesUrl, keyProtocols, readState, type PlateState, type PlateUpdate } from './plates';

/** How a request to a plate ended: its new state, or a line saying why not. */
export type Outcome = { state: PlateState } | { error: string };

async function outcome(response: Response): Promise<Outcome> {
  const body: unknown = await response.json().catch(() => null);
  if (response.ok) {
    const state = readState(body);
    return state ? { state } : { error: 'the plate answered something else' };
  }
  if (response.status === 401) return { error: 'key refused' };
  const record = typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
  const field = typeof record.field === 'string' ? `${record.field}: ` : '';
  return { error: typeof record.error === 'string' ? field + record.error : `refused (${response.status})` };
}

async function ask(origin: string, path: string, key: string, init: RequestInit = {}): Promise<Outcome> {
  try {
    const headers: Record<string, string> = { Authorization: `Bearer ${key}` };
    if (init.body !== undefined) headers['Content-Type'] = 'application/json';
    return await outcome(await fetch(origin + path, { ...init, headers, cache: 'no-store' }));
  } catch {
    return { error: 'not reachable' };
  }
}

export const getState = (origin: string, key: string): Promise<Outcome> => ask(origin, '/state', key);

export const patchState = (origin: string, key: string, update: PlateUpdate): Promise<Outcome> =>
  ask(origin, '/state', key, { method: 'PATCH', body: JSON.stringify(update) });

export const resetPlate = (origin: string, key: string): Promise<Outcome> => ask(origin, '/reset', key, { method: 'POST' });

/** This plate's list of the plates it found; null where it has none to give. */
export async function getPlates(key: string): Promise<unknown> {
  try {
    const response = await fetch('./plates', { headers: { Authorization: `Bearer ${key}` }, cache: 'no-store' });
    return response.ok ? await response.json() : null;
  } catch {
    return null;
  }
}

/** Follows a plate's changes until the returned function is called. */
export function followChanges(origin: string, key: string, onState: (state: PlateState) => void, onClosed: () => void): () => void {
  let socket: WebSocket;
  try {
    socket = new WebSocket(changesUrl(origin), keyProtocols(key));
  } catch {
    onClosed();
    return () => undefined;
  }
  socket.onmessage = (event) => {
    if (typeof event.data !== 'string') return;
    try {
      const state = readState(JSON.parse(event.data));
      if (state) onState(state);
    } catch {
      // A message that is not JSON says nothing about the plate.
    }
  };
  socket.onclose = onClosed;
  return () => {
    socket.onclose = null;
    socket.close();
  };
}
