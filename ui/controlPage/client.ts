import { readJoin, type JoinCode } from '../controls/joinDevices';
import { deviceStates, devicePath } from './devices';
import { changesUrl, readState, type StationState, type StationUpdate } from './stations';
import { answerProof, isHex64, newNonce, stationProof, sameText, sessionKey, signature, type Request } from './signing';

/** How a request to a station ended: its new state, or a line saying why not. */
export type Outcome = { state: StationState } | Failure;
/** Why a request came to nothing. */
export type Failure = { error: string; lost?: 'not reachable' | 'not proven' };

interface Session {
  id: string;
  key: Uint8Array;
  counter: number;
}

interface Answer {
  status: number;
  body: unknown;
}

const notReachable = { error: 'not reachable', lost: 'not reachable' } as const;
const notProven = { error: 'not proven: it does not hold this set’s key', lost: 'not proven' } as const;

function record(body: unknown): Record<string, unknown> {
  return typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
}

/**
 * One station as the page talks to it: a session the station has proven it holds the key in
 * (POST /session), then requests signed with that session, whose answers count only with
 * the station's proof. Nothing that acts goes to a station before it has proven itself, and
 * neither the key nor the page key ever leaves the page.
 */
export class StationLink {
  readonly origin: string;
  private readonly host: string;
  private readonly pageKey: string;
  private session: Promise<Session | Failure> | null = null;

  constructor(origin: string, pageKey: string) {
    this.origin = origin;
    this.host = new URL(origin).host;
    this.pageKey = pageKey;
  }

  /** A session this station proved, made when there is none. */
  private proven(): Promise<Session | Failure> {
    this.session ??= this.open().then((made) => {
      if (!('id' in made)) this.session = null;
      return made;
    });
    return this.session;
  }

  private async open(): Promise<Session | Failure> {
    const nonce = newNonce();
    let answer: Response;
    try {
      answer = await fetch(`${this.origin}/session`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ nonce }),
        cache: 'no-store',
      });
    } catch {
      return notReachable;
    }
    const body = record(await answer.json().catch(() => null));
    if (!answer.ok || !isHex64(body.session) || !isHex64(body.proof)) return notProven;
    const key = sessionKey(this.pageKey, nonce, body.session);
    if (!sameText(body.proof, stationProof(key, this.host))) return notProven;
    return { id: body.session, key, counter: 0 };
  }

  /** Forgets the session, so the next request makes a new one (after the station restarted, say). */
  forget(): void {
    this.session = null;
  }

  private async signed(method: string, path: string, body: string, again = true): Promise<Answer | Failure> {
    const session = await this.proven();
    if (!('id' in session)) return session;
    const request: Request = { method, host: this.host, path, counter: ++session.counter, body };
    const headers: Record<string, string> = { Authorization: `Quillora ${signature(session.id, session.key, request)}` };
    if (body !== '') headers['Content-Type'] = 'application/json';
    let response: Response;
    let text: string;
    try {
      response = await fetch(this.origin + path, { method, headers, body: body === '' ? undefined : body, cache: 'no-store' });
      text = await response.text();
    } catch {
      return notReachable;
    }
    const proof = response.headers.get('Quillora-Proof') ?? '';
    if (!sameText(proof, answerProof(session.key, request.counter, response.status, text))) {
      // An unknown or expired session is refused without a proof: one new session, once.
      if (response.status === 401 && again) {
        if (this.session !== null && (await this.session) === session) this.session = null;
        return this.signed(method, path, body, false);
      }
      return response.status === 401 ? notProven : { error: 'the answer is not the plate’s own' };
    }
    let parsed: unknown = null;
    try {
      parsed = JSON.parse(text);
    } catch {
      // A body that is not JSON says nothing; the status still does.
    }
    return { status: response.status, body: parsed };
  }

  /** A proven answer's body when it is a success, or the station's reason for refusing. */
  private async done(method: string, path: string, body = ''): Promise<{ body: unknown } | Failure> {
    const answer = await this.signed(method, path, body);
    if (!('status' in answer)) return answer;
    if (answer.status >= 200 && answer.status < 300) return { body: answer.body };
    const refusal = record(answer.body);
    const field = typeof refusal.field === 'string' ? `${refusal.field}: ` : '';
    return { error: typeof refusal.error === 'string' ? field + refusal.error : `refused (${answer.status})` };
  }

  private async ask(method: string, path: string, body = ''): Promise<Outcome> {
    const answer = await this.done(method, path, body);
    if (!('body' in answer)) return answer;
    const state = readState(answer.body);
    return state ? { state } : { error: 'the plate answered something else' };
  }

  getState(): Promise<Outcome> {
    return this.ask('GET', '/state');
  }

  /** Sets the station's own state, or that of one of its devices by name. */
  patchState(update: StationUpdate, device?: string): Promise<Outcome> {
    return this.ask('PATCH', device === undefined ? '/state' : devicePath(device, '/state'), JSON.stringify(update));
  }

  reset(device?: string): Promise<Outcome> {
    return this.ask('POST', device === undefined ? '/reset' : devicePath(device, '/reset'));
  }

  /** A new join code from this station (the old one stops admitting devices), or why not. */
  async newJoinCode(): Promise<{ join: JoinCode } | Failure> {
    const answer = await this.done('POST', '/join/new');
    if (!('body' in answer)) return answer;
    const join = readJoin(record(answer.body).join);
    return join ? { join } : { error: 'the plate answered something else' };
  }

  /** Removes one of this station's devices: its token stops working at once. */
  async removeDevice(name: string): Promise<{ removed: string } | Failure> {
    const answer = await this.done('DELETE', devicePath(name));
    return 'body' in answer ? { removed: name } : answer;
  }

  /** This station's list of the stations it found (null where it gives none), or why not. */
  async stations(): Promise<{ answer: unknown } | Failure> {
    const answer = await this.signed('GET', '/plates', '');
    if (!('status' in answer)) return answer;
    return { answer: answer.status === 200 ? answer.body : null };
  }

  /**
   * Follows the station's changes until the returned function is called: `onOpen` once the
   * stream is open, `onState` for every frame in order (with the states of its devices online
   * by name), `onClosed` once when it ends (or could not start, with why).
   */
  follow(onOpen: () => void, onState: (state: StationState, devices: ReadonlyMap<string, StationState>) => void, onClosed: (why?: Outcome) => void): () => void {
    let socket: WebSocket | null = null;
    let stopped = false;
    void this.proven().then((session) => {
      if (stopped) return;
      if (!('id' in session)) return onClosed(session);
      const request: Request = { method: 'GET', host: this.host, path: '/changes', counter: ++session.counter, body: '' };
      try {
        socket = new WebSocket(changesUrl(this.origin), ['quillora', `quillora-auth.${signature(session.id, session.key, request)}`]);
      } catch {
        return onClosed(notReachable);
      }
      let opened = false;
      socket.onopen = () => {
        opened = true;
        onOpen();
      };
      socket.onmessage = (event) => {
        if (typeof event.data !== 'string') return;
        try {
          const message: unknown = JSON.parse(event.data);
          const state = readState(message);
          if (state) onState(state, deviceStates(message));
        } catch {
          // A message that is not JSON says nothing about the station.
        }
      };
      socket.onclose = () => {
        // The station may have restarted, and a new session also says whether it is there.
        this.forget();
        onClosed(opened ? undefined : notReachable);
      };
    });
    return () => {
      stopped = true;
      if (socket) {
        socket.onclose = null;
        socket.close();
      }
    };
  }
}
