import { afterAll, beforeAll, expect, it } from 'vitest';
import { programPath } from './harness/program';
import { startSession, type DriverSession } from './harness/webdriver';

let session: DriverSession;
beforeAll(async () => {
  session = await startSession(programPath);
});
afterAll(async () => {
  await session?.close();
});

it('registers no offline worker: the page does not try, and the program serves every file itself', async () => {
  // Past the page's load, when a browser would have registered it.
  await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     if (document.readyState === 'complete') setTimeout(done, 1000);
     else addEventListener('load', () => setTimeout(done, 1000));`,
    [],
  );
  const registrations = await session.executeAsync<number>(
    `const done = arguments[arguments.length - 1];
     if (!navigator.serviceWorker) done(0);
     else navigator.serviceWorker.getRegistrations().then((all) => done(all.length), () => done(-1));`,
    [],
  );
  expect(registrations).toBe(0);

  // The engine refuses any worker on the program's own scheme, so no registration would also
  // follow from a refused try. Run the page's entry again (its markup left alone) with every
  // registration recorded: with the host's bridge in place it must not try. A try of our own
  // afterwards is recorded and refused, which shows the record would have seen the page's.
  const attempts = await session.executeAsync<{ page: string[]; ours: string[]; refusal: string }>(
    `const done = arguments[arguments.length - 1];
     const tried = [];
     const register = ServiceWorkerContainer.prototype.register;
     ServiceWorkerContainer.prototype.register = function (url, ...rest) {
       tried.push(String(url));
       return register.call(this, url, ...rest);
     };
     const entry = document.querySelector('script[type="module"][src]').src;
     const root = document.getElementById('root');
     root.id = 'root-kept';
     (async () => {
       await import(entry + '?again');
       // Past the entry's own load-time work.
       await new Promise((next) => setTimeout(next, 200));
       root.id = 'root';
       const page = tried.splice(0);
       const refusal = await navigator.serviceWorker.register('./sw.js').then(() => 'registered', (error) => String(error));
       done({ page, ours: tried.splice(0), refusal });
     })().catch((error) => done({ page: ['failed: ' + error], ours: [], refusal: '' }));`,
    [],
  );
  expect(attempts).toEqual({ page: [], ours: ['./sw.js'], refusal: expect.stringMatching(/^TypeError: .*HTTP or HTTPS/) });
  expect(await session.execute<boolean>('return "__QUILLORA_HOST__" in window')).toBe(true);
});
