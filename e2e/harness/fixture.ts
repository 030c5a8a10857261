import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';
import { afterAll, beforeAll } from 'vitest';
import { serveDist, type StaticServer } from './server';

const root = resolve(import.meta.dirname, '../..');

export interface Fixture {
  /** The built folder, with an index.html that loads the entry; serve it with serveDist(dir). */
  dir: string;
  remove(): void;
}

/**
 * Builds a test page around one entry module (for example a screen rendered in a chosen
 * store state) with the interface's own Vite configuration, into a fresh temporary folder.
 */
export async function buildFixture(entry: string): Promise<Fixture> {
  const dir = mkdtempSync(join(tmpdir(), 'quillora-fixture-'));
  const result = await build({
    root,
    configFile: join(root, 'vite.config.ts'),
    logLevel: 'warn',
    build: {
      outDir: dir,
      emptyOutDir: true,
      manifest: false,
      minify: false,
      rolldownOptions: { input: { fixture: resolve(root, entry) } },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((r) => ('output' in r ? r.output : []));
  const script = outputs.find((file) => file.type === 'chunk' && file.isEntry);
  if (!script) throw new Error(`building ${entry} gave no script`);
  writeFileSync(
    join(dir, 'index.html'),
    '<!DOCTYPE html><html><head><meta charset="utf-8"><title></title>' +
      '<style>#root,body,html{height:100%}body{overflow:hidden}#root{display:flex}</style></head>' +
      `<body><div id="root"></div><script type="module" src="/${script.fileName}"></script></body></html>`,
  );
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/**
 * For a test file or block: builds the fixture around `entry` before its tests and serves it
 * on a local port, then stops the server and removes the build after them.
 */
export function useServedFixture(entry: string): { readonly origin: string } {
  let fixture: Fixture | undefined;
  let server: StaticServer | undefined;
  beforeAll(async () => {
    fixture = await buildFixture(entry);
    server = await serveDist(fixture.dir);
  });
  afterAll(async () => {
    await server?.close();
    fixture?.remove();
  });
  return {
    get origin() {
      if (!server) throw new Error(`the fixture ${entry} is not served (outside its tests?)`);
      return server.origin;
    },
  };
}
