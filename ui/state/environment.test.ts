import { describe, expect, it } from 'vitest';
import { detectMobileWeb } from './environment';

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
  ])('%s: %s', (_, scope, expected) => {
    expect(detectMobileWeb(scope)).toBe(expected);
  });
});
