import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { launchBrowser } from './browser';
import { serveDist, type StaticServer } from './server';

export interface BrowserSuite {
  /** The static server of `dist-web/`; read it inside hooks and tests, once it has started. */
  readonly server: StaticServer;
  readonly browser: Browser;
}

/**
 * Starts the static server and the browser before the tests of the enclosing file or
 * describe block and stops both after them. When `pageToClose` is given, the context of the
 * page it returns is closed after each test, so no test sees another's storage or windows.
 */
export function useBrowserSuite(pageToClose?: () => Page | undefined): BrowserSuite {
  let server: StaticServer | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    server = await serveDist();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  if (pageToClose) {
    afterEach(async () => {
      await pageToClose()?.context().close();
    });
  }
  return {
    get server() {
      if (!server) throw new Error('the static server has not started');
      return server;
    },
    get browser() {
      if (!browser) throw new Error('the browser has not started');
      return browser;
    },
  };
}
