import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';
import { describe, expect, it } from 'vitest';
import { answerProof, isHex64, newNonce, pageKey, stationProof, requestMac, sameText, sessionKey, signature } from './signing';

const bytes = (count: number, value: number) => new Uint8Array(count).fill(value);

describe('the hashes', () => {
  // RFC 4231, test cases 1, 2, 3 and 6.
  it.each([
    [bytes(20, 0x0b), utf8ToBytes('Hi There'), 'b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7'],
    [utf8ToBytes('Jefe'), utf8ToBytes('what do ya want for nothing?'), '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843'],
    [bytes(20, 0xaa), bytes(50, 0xdd), '773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe'],
    [bytes(131, 0xaa), utf8ToBytes('Test Using Larger Than Block-Size Key - Hash Key First'), '60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54'],
  ])('give HMAC-SHA256 as RFC 4231 does (%#)', (key, message, expected) => {
    expect(bytesToHex(hmac(sha256, key, message))).toBe(expected);
  });
});

// The same vector is in host/tests/control_signing_test.cpp: the page and the stations must agree.
describe('one exchange of the protocol', () => {
  const key = '00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff';
  const host = '192.168.1.20:9080';
  const session = sessionKey(pageKey(key), 'c1'.repeat(32), '5e'.repeat(32));

  it('derives the page key and the session key, and checks the station', () => {
    expect(pageKey(key)).toBe('f17e0909ffb77f3181a42f9e9631fc0b9730b302e1497c47401b183b522a05b2');
    expect(bytesToHex(session)).toBe('89c11776afe5885bb12290a7062808378234d601081a3fbf4a2b4c5502c3e8e4');
    expect(stationProof(session, host)).toBe('cd65abfc8c3721d77269f67b21ab1a5ceb6d14ebcb74efc858f430d08239d0b5');
  });

  it('signs a request and checks its answer', () => {
    const request = { method: 'PATCH', host, path: '/state', counter: 7, body: '{"lock":true}' };
    expect(requestMac(session, request)).toBe('7dc41341029faa253f4f67456fbce4efa99df8fe6be475f13306f80ab9effaf2');
    expect(signature('5e'.repeat(32), session, request)).toBe(`${'5e'.repeat(32)}.7.7dc41341029faa253f4f67456fbce4efa99df8fe6be475f13306f80ab9effaf2`);
    expect(answerProof(session, 7, 200, '{"background":"#0047bb"}')).toBe('d7d5787f00176f2dfd5a99e6111cb12e025e586003f79fd236396333df19e9c5');
  });

  it('tells every part of a request apart', () => {
    const request = { method: 'PATCH', host, path: '/state', counter: 7, body: '{"lock":true}' };
    const macs = [
      request,
      { ...request, method: 'POST' },
      { ...request, host: '192.168.1.21:9080' },
      { ...request, path: '/reset' },
      { ...request, counter: 8 },
      { ...request, body: '{"lock":false}' },
    ].map((r) => requestMac(session, r));
    expect(new Set(macs).size).toBe(macs.length);
    expect(sessionKey(pageKey('ab'.repeat(32)), 'c1'.repeat(32), '5e'.repeat(32))).not.toEqual(session);
  });
});

describe('texts', () => {
  it('makes nonces of 64 hex digits, never twice the same', () => {
    const [a, b] = [newNonce(), newNonce()];
    expect(isHex64(a) && isHex64(b)).toBe(true);
    expect(a).not.toBe(b);
    expect(isHex64('AB'.repeat(32))).toBe(false);
  });

  it('compares proofs whole', () => {
    expect(sameText('ab'.repeat(32), 'ab'.repeat(32))).toBe(true);
    expect(sameText('ab'.repeat(32), 'ab'.repeat(31) + 'ac')).toBe(false);
    expect(sameText('ab', 'abab')).toBe(false);
  });
});
