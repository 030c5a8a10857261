import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface OwnAvahi {
  /** DBUS_SYSTEM_BUS_ADDRESS of the daemon's bus: every Avahi client given it talks to this daemon. */
  busAddress: string;
  stop(): Promise<void>;
}

const busConfig = (socket: string) =>
  '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" ' +
  '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd"><busconfig><type>system</type>' +
  `<listen>unix:path=${socket}</listen><auth>EXTERNAL</auth><policy context="default">` +
  '<allow user="*"/><allow own="*"/>' +
  ['method_call', 'signal', 'method_return', 'error'].map((t) => `<allow send_type="${t}"/><allow receive_type="${t}"/>`).join('') +
  '</policy></busconfig>\n';

function ended(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => child.once('exit', () => done()));
}

/**
 * An avahi-daemon of the test's own, on loopback only and on a system bus of its own, in a
 * mount namespace of its own so its fixed pid file meets no other daemon's. Resolves once
 * the daemon has taken its name on the bus.
 */
export async function startOwnAvahi(): Promise<OwnAvahi> {
  const folder = mkdtempSync(join(tmpdir(), 'quillora-avahi-'));
  const socket = join(folder, 'bus');
  writeFileSync(join(folder, 'bus.conf'), busConfig(socket));
  writeFileSync(
    join(folder, 'avahi.conf'),
    `[server]\nhost-name=quillora-test-${process.pid}\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n` +
      '[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n',
  );
  const bus = spawn('dbus-daemon', ['--nofork', `--config-file=${join(folder, 'bus.conf')}`], { stdio: 'ignore' });
  const busAddress = `unix:path=${socket}`;
  const busUntil = Date.now() + 10_000;
  while (!existsSync(socket) && Date.now() < busUntil) await new Promise((done) => setTimeout(done, 20));
  let log = '';
  const daemon = spawn(
    'unshare',
    ['-m', 'sh', '-c', `mkdir -p /run/avahi-daemon && mount -t tmpfs none /run/avahi-daemon && exec avahi-daemon --no-chroot --no-drop-root --no-rlimits -f ${join(folder, 'avahi.conf')}`],
    { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: busAddress } },
  );
  daemon.stdout?.setEncoding('utf8').on('data', (chunk: string) => (log += chunk));
  daemon.stderr?.setEncoding('utf8').on('data', (chunk: string) => (log += chunk));
  const stop = async () => {
    daemon.kill();
    bus.kill();
    await Promise.all([ended(daemon), ended(bus)]);
    rmSync(folder, { recursive: true, force: true });
  };
  const until = Date.now() + 20_000;
  while (!log.includes('Server startup complete')) {
    if (Date.now() > until || daemon.exitCode !== null) {
      await stop();
      throw new Error(`avahi-daemon did not start: ${log}`);
    }
    await new Promise((done) => setTimeout(done, 50));
  }
  return { busAddress, stop };
}
