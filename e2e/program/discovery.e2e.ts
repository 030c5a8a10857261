import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startOwnAvahi, type OwnAvahi } from './harness/avahi';
import { privateEnv, programPath } from './harness/program';

let avahi: OwnAvahi;
const published: ChildProcess[] = [];

beforeAll(async () => {
  avahi = await startOwnAvahi();
});
afterAll(async () => {
  published.forEach((child) => child.kill());
  await avahi?.stop();
});

/** A service published on the test's daemon with avahi-publish, until the file's end. */
function publish(args: string[]): void {
  published.push(spawn('avahi-publish', ['-s', ...args], { env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: avahi.busAddress }, stdio: 'ignore' }));
}

function listPlates(busAddress: string) {
  const started = Date.now();
  const result = spawnSync(programPath, ['--list-plates'], { env: { ...privateEnv(), DBUS_SYSTEM_BUS_ADDRESS: busAddress }, encoding: 'utf8', timeout: 20_000 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr, ms: Date.now() - started };
}

/** The plates of this run only: another test's daemon on loopback is heard too. */
const suffix = `-${process.pid}`;
const ours = (stdout: string) => stdout.split('\n').filter((line) => line.split(' ')[0]!.endsWith(suffix));

describe('--list-plates', () => {
  it('prints the plates on the network, not other web servers, and exits 0', async () => {
    publish([`stage-right${suffix}`, '_http._tcp', '9081', 'app=quillora', 'osc=9001', 'http=9081', 'path=/']);
    publish([`car-a${suffix}`, '_http._tcp', '9082', 'app=quillora', 'osc=9002', 'http=9082', 'path=/']);
    publish([`printer${suffix}`, '_http._tcp', '631', 'path=/']);
    publish([`evil name${suffix}`, '_http._tcp', '9083', 'app=quillora', 'osc=9003']);
    // The published services are there once avahi-browse sees them.
    const until = Date.now() + 20_000;
    const seen = () =>
      spawnSync('avahi-browse', ['-rtp', '_http._tcp'], { env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: avahi.busAddress }, encoding: 'utf8' }).stdout;
    while ((seen().match(new RegExp(`^=.*${suffix};`, 'gm')) ?? []).length < 4 && Date.now() < until) await new Promise((done) => setTimeout(done, 100));

    const listed = listPlates(avahi.busAddress);
    expect(listed).toMatchObject({ status: 0, stderr: '' });
    expect(listed.stdout.endsWith('\n')).toBe(true);
    expect(ours(listed.stdout)).toEqual([`car-a${suffix} 127.0.0.1 osc 9002 http 9082`, `stage-right${suffix} 127.0.0.1 osc 9001 http 9081`]);
    // Two seconds of listening at most, with the start of a program around it.
    expect(listed.ms).toBeLessThan(8_000);
  });

  it('without an avahi-daemon says so in one line', () => {
    const listed = listPlates('unix:path=/nonexistent/quillora-bus');
    expect(listed.status).toBe(1);
    expect(listed.stdout).toBe('');
    expect(listed.stderr).toMatch(/^quillora: DNS-SD: no avahi-daemon \(.*\): plates are not published or found; control by address still works\n$/);
  });
});
