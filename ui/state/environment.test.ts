import { describe, expect, it } from 'vitest';
import { detectDevicePage, detectMobileWeb } from './environment';

const iphone = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148';
const linuxDesktop = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';

describe('isMobileWeb', () => {
  it.each([
    ['an iPhone browser', { navigator: { userAgent: iphone } }, true],
    ['Android, any letter case', { navigator: { userAgent: 'Mozilla/5.0 (Linux; ANDROID 14)' } }, true],
    ['Opera Mini, two words', { navigator: { userAgent: 'Opera Mini/8.0' } }, true],
    ['a desktop browser', { navigator: { userAgent: linuxDesktop } }, false],
    ['the host window, even with a mobile agent', { navigator: { userAgent: iphone }, __QUILLORA_HOST__: {} }, false],
    ['no navigator', {}, false],
    ['a navigator without a user agent', { navigator: {} }, false],
    ['a device page with its own bridge', { navigator: { userAgent: iphone }, __QUILLORA_HOST__: {}, location: { protocol: 'http:', pathname: '/device/' } }, true],
  ])('%s: %s', (_, scope, expected) => {
    expect(detectMobileWeb(scope)).toBe(expected);
  });
});

describe('detectDevicePage', () => {
  it.each([
    ['the hub\'s device page', 'http:', '/device/', true],
    ['one of its files', 'https:', '/device/index.html', true],
    ['the web app at a site\'s root', 'https:', '/', false],
    ['a folder that only starts alike', 'http:', '/devices/', false],
    ['the program\'s own origin', 'quillora:', '/device/', false],
  ])('%s', (_, protocol, pathname, expected) => {
    expect(detectDevicePage({ location: { protocol, pathname } })).toBe(expected);
  });
});
