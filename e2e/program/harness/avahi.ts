import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface OwnAvahi {
  /** DBUS_SYSTEM_BUS_ADDRESS of the daemon's bus: every Avahi client given it talks to this daemon. */
  busAddress: string;
  /** Starts the daemon (again); resolves once it has started. */
  startDaemon(): Promise<void>;
  /** Stops the daemon; its bus stays. */
  stopDaemon(): Promise<void>;
  /** Stops the daemon and its bus. */
  stop(): Promise<void>;
}

const busConfig = (socket: string) =>
  '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" ' +
  '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd"><busconfig><type>system</type>' +
  `<listen>unix:path=${socket}</listen><auth>EXTERNAL</auth><policy context="default">` +
  '<allow user="*"/><allow own="*"/>' +
  ['method_call', 'signal', 'method_return', 'error'].map((t) => `<allow send_type="${t}"/><allow receive_type="${t}"/>`).join('') +
  '</policy></busconfig>\n';

function ended(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => child.once('exit', () => done()));
}

/** Spawned so that it is killed when this process dies, even without its afterAll. */
function spawnTied(command: string, args: string[], options: Parameters<typeof spawn>[2]): ChildProcess {
  return spawn('setpriv', ['--pdeathsig', 'KILL', command, ...args], options);
}

/**
 * An avahi-daemon of the test's own on a system bus of its own, in network and mount
 * namespaces of its own: its mDNS traffic stays on a loopback no other daemon is on (a
 * desktop's daemon on the machine's loopback would meet it, and both would rename their host
 * again and again), and its fixed pid file meets no other daemon's. The stations reach it
 * through the bus's socket path; the addresses it resolves, 127.0.0.1 on its loopback, are
 * the stations' own loopback too. The namespaces go with the daemon. Both need root (the suite
 * runs as root). Resolves once the daemon has started, unless asked for the bus alone.
 */
export async function startOwnAvahi({ daemon: withDaemon = true } = {}): Promise<OwnAvahi> {
  if (process.getuid?.() !== 0) {
    throw new Error('the discovery tests run avahi-daemon in a network namespace of its own, which needs root: run them as root');
  }
  const folder = mkdtempSync(join(tmpdir(), 'quillora-avahi-'));
  const socket = join(folder, 'bus');
  writeFileSync(join(folder, 'bus.conf'), busConfig(socket));
  writeFileSync(
    join(folder, 'avahi.conf'),
    '[server]\nhost-name=quillora-test\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n' +
      '[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n',
  );
  const bus = spawnTied('dbus-daemon', ['--nofork', `--config-file=${join(folder, 'bus.conf')}`], { stdio: 'ignore' });
  const busAddress = `unix:path=${socket}`;
  const busUntil = Date.now() + 10_000;
  while (!existsSync(socket) && Date.now() < busUntil) await new Promise((done) => setTimeout(done, 20));

  let daemon: ChildProcess | undefined;
  const stopDaemon = async () => {
    daemon?.kill();
    await ended(daemon);
    daemon = undefined;
  };
  const stop = async () => {
    await stopDaemon();
    bus.kill();
    await ended(bus);
    rmSync(folder, { recursive: true, force: true });
  };
  const startDaemon = async () => {
    let log = '';
    const started = spawnTied(
      'unshare',
      ['--net', '--mount', 'sh', '-c',
        'ip link set lo up && mount -t tmpfs none /run && mkdir /run/avahi-daemon && ' +
        `exec avahi-daemon --no-chroot --no-drop-root --no-rlimits -f ${join(folder, 'avahi.conf')}`],
      { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, DBUS_SYSTEM_BUS_ADDRESS: busAddress } },
    );
    daemon = started;
    started.stdout?.setEncoding('utf8').on('data', (chunk: string) => (log += chunk));
    started.stderr?.setEncoding('utf8').on('data', (chunk: string) => (log += chunk));
    const until = Date.now() + 20_000;
    while (!log.includes('Server startup complete')) {
      if (Date.now() > until || started.exitCode !== null) {
        await stop();
        throw new Error(`avahi-daemon did not start: ${log}`);
      }
      await new Promise((done) => setTimeout(done, 50));
    }
  };
  if (withDaemon) await startDaemon();
  return { busAddress, startDaemon, stopDaemon, stop };
}
