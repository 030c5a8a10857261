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

it('registers no offline worker: the program serves every file itself', async () => {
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
  expect(await session.execute<boolean>('return "__QUILLORA_HOST__" in window')).toBe(true);
});
