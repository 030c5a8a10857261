import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startOwnAvahi, type OwnAvahi } from './harness/avahi';
import { Device } from './harness/device';
import { privateEnv, programPath, startProgram, waitFor, type Running } from './harness/program';

let avahi: OwnAvahi;
const published: ChildProcess[] = [];
const running: Running[] = [];
const daemons: OwnAvahi[] = [];
const key = '0123456789abcdef'.repeat(4);
const keyFolder = mkdtempSync(join(tmpdir(), 'quillora-discovery-'));
const keyFile = join(keyFolder, 'set.key');
writeFileSync(keyFile, `${key}\n`, { mode: 0o600 });

beforeAll(async () => {
  avahi = await startOwnAvahi();
});
afterEach(() => {
  running.splice(0).forEach((program) => program.child.exitCode === null && program.child.kill('SIGKILL'));
});
afterAll(async () => {
  published.forEach((child) => child.kill());
  await Promise.all([avahi, ...daemons].map((daemon) => daemon?.stop()));
  rmSync(keyFolder, { recursive: true, force: true });
});

const onBus = (busAddress: string) => ({ ...process.env, DBUS_SYSTEM_BUS_ADDRESS: busAddress });

/** A service published on the test's daemon with avahi-publish, until the file's end. */
function publish(args: string[], busAddress = avahi.busAddress): void {
  published.push(spawn('avahi-publish', ['-s', ...args], { env: onBus(busAddress), stdio: 'ignore' }));
}

function listStations(busAddress: string) {
  const started = Date.now();
  const result = spawnSync(programPath, ['--list-plates'], { env: { ...privateEnv(), DBUS_SYSTEM_BUS_ADDRESS: busAddress }, encoding: 'utf8', timeout: 20_000 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr, ms: Date.now() - started };
}

/** "name port" of each service of a type that avahi-browse, a controller's view, resolves on the daemon. */
function browsed(busAddress: string, type: string): string[] {
  const out = spawnSync('avahi-browse', ['-rtp', type], { env: onBus(busAddress), encoding: 'utf8', timeout: 10_000 }).stdout ?? '';
  // avahi-browse -p: "=;interface;protocol;name;type;domain;host;address;port;txt".
  return out.split('\n').filter((line) => line.startsWith('=;')).map((line) => { const field = line.split(';'); return `${field[3]} ${field[8]}`; });
}

async function freePort(): Promise<number> {
  const tcp = createServer();
  const port = await new Promise<number>((done) => tcp.listen(0, '127.0.0.1', () => done((tcp.address() as { port: number }).port)));
  await new Promise((done) => tcp.close(done));
  return port;
}

describe('--list-plates', () => {
  it('says on stderr when it finds no station, and exits 3', () => {
    publish(['printer', '_http._tcp', '631', 'path=/']);
    const listed = listStations(avahi.busAddress);
    expect(listed).toMatchObject({ status: 3, stdout: '', stderr: 'quillora: no plate found on the network\n' });
  });

  it('prints the stations on the network, not other web servers, and exits 0', async () => {
    publish(['stage-right', '_http._tcp', '9081', 'app=quillora', 'osc=9001', 'http=9081', 'path=/']);
    publish(['car-a', '_http._tcp', '9082', 'app=quillora', 'osc=9002', 'http=9082', 'path=/']);
    publish(['evil name', '_http._tcp', '9083', 'app=quillora', 'osc=9003']);
    // The published services are there once avahi-browse sees them.
    await waitFor(() => (browsed(avahi.busAddress, '_http._tcp').length === 4 ? true : undefined), 'four web services');

    const listed = listStations(avahi.busAddress);
    expect(listed).toMatchObject({ status: 0, stderr: '', stdout: 'car-a 127.0.0.1 osc 9002 http 9082\nstage-right 127.0.0.1 osc 9001 http 9081\n' });
    // Two seconds of listening at most, with the start of a program around it.
    expect(listed.ms).toBeLessThan(8_000);
  });

  it('without an avahi-daemon says so in one line', () => {
    const listed = listStations('unix:path=/nonexistent/quillora-bus');
    expect(listed.status).toBe(1);
    expect(listed.stdout).toBe('');
    expect(listed.stderr).toMatch(/^quillora: DNS-SD: no avahi-daemon \(.*\): plates are not published or found; control by address still works\n$/);
  });
});

describe('a running station and its avahi-daemon', () => {
  it('publishes once a daemon comes, again after it restarts, and finds the others again', async () => {
    // A bus whose daemon comes only after the station has started.
    const late = await startOwnAvahi({ daemon: false });
    daemons.push(late);
    const [osc, http] = [await freePort(), await freePort()];
    // OSC is published only where others may send it.
    const station = startProgram({ ...privateEnv(), DBUS_SYSTEM_BUS_ADDRESS: late.busAddress }, [
      '--control', '--name', 'stage-left', '--osc-port', String(osc), '--http-port', String(http), '--control-key-file', keyFile,
      '--control-from', '127.0.0.1,192.0.2.0/24',
    ]);
    running.push(station);
    await waitFor(() => (station.stderr().includes('DNS-SD: no avahi-daemon') ? true : undefined), 'the line that no daemon runs yet');
    const found = async () => {
      const response = await fetch(`http://127.0.0.1:${http}/plates`, { headers: { Authorization: `Bearer ${key}` } }).catch(() => null);
      const listed = response?.ok ? ((await response.json()) as { plates: { name: string }[] }).plates : [];
      return listed.map((p) => p.name).sort();
    };
    for (const round of ['first start', 'restart']) {
      await late.startDaemon();
      for (const [type, port] of [['_osc._udp', osc], ['_http._tcp', http]] as const) {
        await waitFor(() => (browsed(late.busAddress, type).includes(`stage-left ${port}`) ? true : undefined), `${type} of the station after the daemon's ${round}`, 30_000);
      }
      publish(['car', '_http._tcp', '9082', 'app=quillora', 'osc=9002', 'http=9082', 'path=/'], late.busAddress);
      const deadline = Date.now() + 30_000;
      while ((await found()).join() !== 'car,stage-left' && Date.now() < deadline) await new Promise((done) => setTimeout(done, 100));
      expect(await found(), `the stations found after the daemon's ${round}`).toEqual(['car', 'stage-left']);
      published.pop()?.kill();
      await late.stopDaemon();
      // What was found through the daemon that went is forgotten.
      const gone = Date.now() + 20_000;
      while ((await found()).length > 0 && Date.now() < gone) await new Promise((done) => setTimeout(done, 100));
      expect(await found()).toEqual([]);
    }
    expect(station.child.exitCode).toBe(null);
  }, 180_000);

  it('publishes each joined device online under its name, and --list-plates prints it after its hub', async () => {
    const [osc, http] = [await freePort(), await freePort()];
    const station = startProgram({ ...privateEnv(), DBUS_SYSTEM_BUS_ADDRESS: avahi.busAddress }, [
      '--control', '--name', 'stage-left', '--osc-port', String(osc), '--http-port', String(http), '--control-key-file', keyFile,
    ]);
    running.push(station);
    const code = await waitFor(() => {
      const answer = spawnSync('curl', ['-s', '-X', 'POST', '-H', `Authorization: Bearer ${key}`, `http://127.0.0.1:${http}/join/new`], { encoding: 'utf8' });
      return answer.status === 0 && answer.stdout ? (JSON.parse(answer.stdout) as { join: { code: string } }).join.code : undefined;
    }, 'a join code', 60_000);
    const phone = Device.join(http, code);
    try {
      phone.hello();
      await phone.welcome();
      await waitFor(() => (browsed(avahi.busAddress, '_http._tcp').includes(`phone-1 ${http}`) ? true : undefined), 'the device published', 30_000);
      const listed = listStations(avahi.busAddress);
      expect(listed.status).toBe(0);
      expect(listed.stdout).toContain(`stage-left 127.0.0.1 osc ? http ${http}\nphone-1 via stage-left\n`);
    } finally {
      phone.close();
    }
    await waitFor(() => (browsed(avahi.busAddress, '_http._tcp').includes(`phone-1 ${http}`) ? undefined : true), 'the device gone offline', 30_000);
  }, 120_000);
});
