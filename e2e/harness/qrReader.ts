import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** The text of the QR code Debian's zbarimg reads in a PNG, "" when it finds none. */
export function readQr(png: Buffer): string {
  const folder = mkdtempSync(join(tmpdir(), 'quillora-qr-'));
  try {
    const file = join(folder, 'code.png');
    writeFileSync(file, png);
    const run = spawnSync('zbarimg', ['--raw', '-q', '-Sdisable', '-Sqrcode.enable', file], { encoding: 'utf8' });
    return run.status === 0 ? run.stdout.trim() : '';
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
