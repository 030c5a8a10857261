import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { tool } from './harness/program';
import { openProgramScreen, until } from './harness/screen';
import type { DriverSession } from './harness/webdriver';

const origin = 'quillora://quillora.localhost';

/**
 * Everything the page loads while a crew uses it, as the web engine's resource timing records
 * it: it lists every load over the network (not the content scheme's own, nor the start page,
 * which the program hands the view with its text), so a session of use must leave none there
 * but the one a test server plants to show the record works.
 */
describe('requests of the real program', () => {
  let session: DriverSession;
  let server: Server;
  const served: string[] = [];

  const click = (testId: string) =>
    session.execute(`document.querySelector('[data-testid="${testId}"]').click(); return null;`);
  const present = (testId: string) =>
    session.execute<boolean>(`return document.querySelector('[data-testid="${testId}"]') !== null`);
  const sheetRests = (open: boolean) =>
    until(
      () =>
        session.execute<boolean>(
          `const s = document.querySelector('[data-testid="sheet"]');
           return ${open} ? s !== null && Math.abs(s.getBoundingClientRect().top - innerHeight / 2) < 0.5 : s === null;`,
        ),
      open ? 'the open sheet' : 'the sheet to close',
    );

  beforeAll(async () => {
    server = createServer((request, response) => {
      served.push(request.url ?? '');
      response.writeHead(200, { 'Content-Type': 'image/svg+xml', 'Timing-Allow-Origin': '*' });
      response.end('<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>');
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    ({ session } = await openProgramScreen());
    // Keep every entry, however many the session makes.
    await session.execute('performance.setResourceTimingBufferSize(100000); return null;');
  });

  afterAll(async () => {
    await session?.close();
    await new Promise((done) => server?.close(done));
  });

  it('go nowhere but the content origin through a whole session of use', async () => {
    tool('xdotool', ['key', 'space']);
    await sheetRests(true);
    for (const testId of ['tile-pattern5', 'type-ellipse', 'marker-#0047bb', 'background-#ffffff', 'switch-vertical']) {
      await click(testId);
    }
    // The custom colour picker brings its own pictures.
    await click('background-custom');
    await until(() => present('color-wheel'), 'the colour picker');
    await click('select-color');
    await until(async () => !(await present('color-picker')), 'the colour picker to close');
    await click('switch-vertical');
    tool('xdotool', ['key', 'space']);
    await sheetRests(false);
    // The still taken after closing, then the help dialog with its links.
    await until(() => present('still'), 'the still');
    await click('control-help');
    await until(() => session.execute<boolean>("return document.querySelector('[role=\"dialog\"]') !== null"), 'the help dialog');
    tool('xdotool', ['key', 'Escape']);

    // The control: one picture from a local server, which the record must show.
    const planted = `http://127.0.0.1:${(server.address() as AddressInfo).port}/planted.svg`;
    await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const picture = new Image();
       picture.onload = picture.onerror = () => done(null);
       picture.src = arguments[0];`,
      [planted],
    );
    await until(
      () => session.execute<boolean>(`return performance.getEntriesByName(arguments[0]).length > 0`, [planted]),
      'the planted picture in the record',
    );
    const addresses = await session.execute<string[]>(
      `return [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')].map((e) => e.name)`,
    );
    expect(await session.execute<string>('return location.href')).toBe(`${origin}/index.html`);
    expect(addresses.filter((address) => !address.startsWith(`${origin}/`) && !address.startsWith('data:'))).toEqual([planted]);
    expect(served).toEqual(['/planted.svg']);
  });
});
