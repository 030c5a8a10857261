import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { hex, openPage, screenshot } from './harness/browser';
import requestCases from './harness/requestCases.json';
import { contentType, distDir, requestName } from './harness/server';
import { useBrowserSuite } from './harness/suite';

describe('static server: the host content types', () => {
  it('types by signature first, then by suffix', () => {
    expect(contentType('x.html', Buffer.from([0x89, 0x50, 0x4e, 0x47]))).toBe('image/png');
    expect(contentType('x.svg', Buffer.from([0x89, 0x50, 0x4e, 0x47]))).toBe('image/svg+xml');
    expect(contentType('a.js', Buffer.from('x'))).toBe('text/javascript');
    expect(contentType('a.js', Buffer.from(' \n<!doctype html><p>'))).toBe('text/html');
    expect(contentType('a.css', Buffer.from('<abbr>'))).toBe('text/css');
    expect(contentType('settings', Buffer.from('x'))).toBe('text/html');
  });
});

describe('static server and browser over the built pages', () => {
  const suite = useBrowserSuite();

  // The host's own request handler runs the same table (host/tests/embedded_table_test.cpp).
  it.each(requestCases.cases)('$path answers with $served', async ({ path, served, type, fallback }) => {
    const response = await fetch(suite.server.origin + path);
    expect(response.status).toBe(200);
    expect(response.headers.get('content-type')).toBe(type);
    expect(Buffer.from(await response.arrayBuffer()).equals(readFileSync(join(distDir, served)))).toBe(true);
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
