import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import { privateEnv } from './program';

/**
 * A minimal W3C WebDriver client over fetch, for Debian's WebKitWebDriver driving the real
 * program. The driver starts the program itself (with --automation) and passes the
 * program's standard error through, so it is collected here.
 */

export interface DriverSession {
  /** Runs an async function body in the page; `arguments[arguments.length - 1]` is the callback. */
  executeAsync<T>(body: string, args?: unknown[]): Promise<T>;
  /** Runs `return <expression>`-style script synchronously in the page. */
  execute<T>(body: string, args?: unknown[]): Promise<T>;
  /** Presses and releases each key in turn through WebDriver's actions (WebDriver key codes). */
  pressKeys(keys: string[]): Promise<void>;
  /** The program's and the driver's standard error so far, as lines. */
  stderrLines(): string[];
  /** Ends the session and the driver (which closes the program). */
  close(): Promise<void>;
}

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address !== null ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

interface WireReply {
  value: unknown;
}

async function call(base: string, method: string, path: string, body?: unknown, timeoutMs = 60_000): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const reply = (await response.json()) as WireReply;
  if (!response.ok) {
    const failure = reply.value as { error?: string; message?: string };
    throw new Error(`WebDriver ${method} ${path}: ${failure.error ?? response.status}: ${failure.message ?? ''}`);
  }
  return reply.value;
}

async function waitForDriver(base: string, driver: ChildProcess): Promise<void> {
  for (let attempt = 0; attempt < 100; attempt += 1) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      await call(base, 'GET', '/status');
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  throw new Error('WebKitWebDriver did not answer');
}

export interface SessionOptions {
  env?: NodeJS.ProcessEnv;
  /** Attach to a program already running with WEBKIT_INSPECTOR_SERVER=<this> instead of starting one. */
  target?: string;
  /** How long the driver may take to open the session. */
  timeoutMs?: number;
  /** Command-line options for the program, after --automation. */
  args?: string[];
}

/** The processes the driver started (the program), by process id. */
function childrenOf(pid: number | undefined): number[] {
  if (pid === undefined) return [];
  try {
    return execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).split('\n').filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

const alive = (pid: number) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** Waits for the processes to end, asking them to after 5 s and forcing them after 10 s. */
async function endAll(pids: number[]): Promise<void> {
  const deadline = Date.now() + 10_000;
  let asked = false;
  while (pids.some(alive)) {
    if (!asked && Date.now() > deadline - 5_000) {
      pids.filter(alive).forEach((pid) => process.kill(pid, 'SIGTERM'));
      asked = true;
    }
    if (Date.now() > deadline) {
      pids.filter(alive).forEach((pid) => process.kill(pid, 'SIGKILL'));
      return;
    }
    await new Promise((done) => setTimeout(done, 50));
  }
}

export async function startSession(binary: string, options: SessionOptions = {}): Promise<DriverSession> {
  const { env = privateEnv(), target, timeoutMs = 60_000, args: programArgs = [] } = options;
  const port = await freePort();
  const args = [`--port=${port}`, ...(target ? [`--target=${target}`] : [])];
  const driver = spawn('/usr/bin/WebKitWebDriver', args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  driver.stderr?.setEncoding('utf8').on('data', (chunk: string) => (stderr += chunk));
  const exited = new Promise<void>((resolve) => driver.once('exit', () => resolve()));
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitForDriver(base, driver);
    const capabilities = target ? {} : { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...programArgs] } } };
    const created = (await call(base, 'POST', '/session', { capabilities }, timeoutMs)) as { sessionId: string };
    const session = `/session/${created.sessionId}`;
    return {
      executeAsync: async <T>(body: string, args: unknown[] = []) =>
        (await call(base, 'POST', `${session}/execute/async`, { script: body, args })) as T,
      execute: async <T>(body: string, args: unknown[] = []) =>
        (await call(base, 'POST', `${session}/execute/sync`, { script: body, args })) as T,
      pressKeys: async (keys: string[]) => {
        const actions = keys.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
        await call(base, 'POST', `${session}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
      },
      stderrLines: () => stderr.split('\n').filter((line) => line.length > 0),
      close: async () => {
        const started = childrenOf(driver.pid);
        await call(base, 'DELETE', session).catch(() => undefined);
        driver.kill('SIGTERM');
        await exited;
        // The program must be gone before the next test looks for its window.
        await endAll(started);
      },
    };
  } catch (error) {
    driver.kill('SIGTERM');
    await exited;
    throw error;
  }
}
