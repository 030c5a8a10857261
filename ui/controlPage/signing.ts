import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, hexToBytes, utf8ToBytes } from '@noble/hashes/utils.js';

/*
 * How the page proves to a station that it holds the set's key, and a station to the page,
 * without the key crossing the network (host/src/control/signing.hpp says the same).
 * Every MAC is HMAC-SHA256; hex is lower case, 64 digits for 32 bytes.
 *   page key       HMAC(key as its 64-character text, "quillora control page")
 *   session key    HMAC(page key, "session\n" clientNonce "\n" serverNonce)
 *   station proof  HMAC(session key, "plate\n" host)
 *   request MAC    HMAC(session key, method "\n" host "\n" path "\n" counter "\n" hex(SHA-256(body)))
 *   answer proof   HMAC(session key, "answer\n" counter "\n" status "\n" hex(SHA-256(answer body)))
 * crypto.subtle is missing on plain-HTTP pages of the network, so the hashes are @noble/hashes'.
 */

const mac = (key: Uint8Array, message: string): string => bytesToHex(hmac(sha256, key, utf8ToBytes(message)));
const digestHex = (text: string): string => bytesToHex(sha256(utf8ToBytes(text)));
const hexText = /^[0-9a-f]{64}$/;

/** Whether a text is 64 lower-case hex digits (a page key, a nonce, a MAC). */
export const isHex64 = (text: unknown): text is string => typeof text === 'string' && hexText.test(text);

/** The page key the page keeps in place of the key (as 64 hex digits). */
export function pageKey(key: string): string {
  return mac(utf8ToBytes(key), 'quillora control page');
}

/** The key of one session, from the page key and the two nonces; it never crosses the network. */
export function sessionKey(pageKeyHex: string, clientNonce: string, serverNonce: string): Uint8Array {
  return hexToBytes(mac(hexToBytes(pageKeyHex), `session\n${clientNonce}\n${serverNonce}`));
}

/** What a station that holds the key answers for a session asked of it under `host` ("address:port"). */
export function stationProof(key: Uint8Array, host: string): string {
  return mac(key, `plate\n${host}`);
}

export interface Request {
  method: string;
  host: string;
  path: string;
  counter: number;
  body: string;
}

export function requestMac(key: Uint8Array, request: Request): string {
  return mac(key, `${request.method}\n${request.host}\n${request.path}\n${request.counter}\n${digestHex(request.body)}`);
}

export function answerProof(key: Uint8Array, counter: number, status: number, body: string): string {
  return mac(key, `answer\n${counter}\n${status}\n${digestHex(body)}`);
}

/** "<session>.<counter>.<request MAC>": after "Quillora " in Authorization, after "quillora-auth." as a WebSocket protocol. */
export function signature(session: string, key: Uint8Array, request: Request): string {
  return `${session}.${request.counter}.${requestMac(key, request)}`;
}

/** Equal texts in a time that does not depend on where they differ. */
export function sameText(a: string, b: string): boolean {
  let difference = a.length ^ b.length;
  for (let i = 0; i < Math.min(a.length, b.length); i++) difference |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return difference === 0;
}

/** A new nonce: 32 bytes of the browser's random numbers (which plain-HTTP pages have too). */
export function newNonce(): string {
  return bytesToHex(crypto.getRandomValues(new Uint8Array(32)));
}
