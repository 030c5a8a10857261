import { describe, expect, it } from 'vitest';
import { hex, openPage, screenshot } from './harness/browser';
import { contentType, keyOf, requestName } from './harness/server';
import { useBrowserSuite } from './harness/suite';

describe('static server: the host path rules', () => {
  it.each([
    ['/', 'index.html', '/index.html'],
    ['/index.html?x=1#y', 'index.html', '/index.html'],
    ['/a//b/./c/', 'a//b/./c', '/a/b/c'],
    ['/a/../b', 'a/../b', '/a/../b'],
    ['/%2Bnot-found.html', '+not-found.html', '/+not-found.html'],
    ['/a+b%ff', 'a+b\ufffd', '/a+b\ufffd'],
  ])('%s is the name %s and the key %s', (path, name, key) => {
    expect(requestName(path)).toBe(name);
    expect(keyOf(requestName(path))).toBe(key);
  });

  it('types by signature first, then by suffix', () => {
    expect(contentType('x.html', Buffer.from([0x89, 0x50, 0x4e, 0x47]))).toBe('image/png');
    expect(contentType('x.svg', Buffer.from([0x89, 0x50, 0x4e, 0x47]))).toBe('image/svg+xml');
    expect(contentType('a.js', Buffer.from('x'))).toBe('text/javascript');
    expect(contentType('settings', Buffer.from('x'))).toBe('text/html');
  });
});

describe('static server and browser over the built pages', () => {
  const suite = useBrowserSuite();

  it.each([
    ['/', '/index.html', false],
    ['/+not-found', '/+not-found.html', true],
    ['/settings', '/index.html', true],
    ['/Index.html', '/index.html', true],
  ])('%s answers with %s', async (path, page, fallback) => {
    const [got, want] = await Promise.all([
      fetch(suite.server.origin + path).then((r) => r.text()),
      fetch(suite.server.origin + page).then((r) => r.text()),
    ]);
    expect(got).toBe(want);
    expect(suite.server.fallbacks.includes(requestName(path))).toBe(fallback);
  });

  it('decodes a screenshot pixel by pixel', async () => {
    const page = await openPage(suite.browser, 'about:blank', { width: 40, height: 30 });
    await page.setContent('<body style="margin:0;background:#123456"><div style="width:10px;height:5px;background:#ff8000"></div>');
    const shot = await screenshot(page);
    expect([shot.width, shot.height]).toEqual([40, 30]);
    expect(hex(shot.at(9, 4))).toBe('#ff8000');
    expect(hex(shot.at(10, 4))).toBe('#123456');
    expect(hex(shot.at(39, 29))).toBe('#123456');
    await page.context().close();
  });
});
