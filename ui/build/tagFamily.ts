import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const virtualId = 'virtual:tag36h11';
const resolvedId = '\0' + virtualId;

const here = dirname(fileURLToPath(import.meta.url));
const source = join(here, 'tag-family/make_tag_family.cpp');
const cache = resolve(here, '../../node_modules/.cache/quillora-tag-family');
const tool = join(cache, 'make_tag_family');
const table = join(cache, 'tag36h11.json');

/** What the tool writes: the family's cell rules (row by row) and its codes in id order. */
export interface TagFamilyTable {
  family: string;
  side: number;
  cells: number[];
  codes: number[];
}

const modified = (file: string) => statSync(file, { throwIfNoEntry: false })?.mtimeMs ?? -1;

/**
 * Builds the generator against Debian's libapriltag and runs it, each only when its input
 * is newer than its output, so a fresh clone gets the table on its first build.
 */
export function generateTagFamily(): TagFamilyTable {
  mkdirSync(cache, { recursive: true });
  if (modified(tool) < modified(source)) {
    execFileSync('c++', ['-std=c++20', '-O1', '-Wall', '-Wextra', '-Werror', source, '-lapriltag', '-o', tool], {
      stdio: 'inherit',
    });
  }
  if (modified(table) < modified(tool)) execFileSync(tool, [table], { stdio: 'inherit' });
  return JSON.parse(readFileSync(table, 'utf8')) as TagFamilyTable;
}

/**
 * `virtual:tag36h11`: the tag36h11 family as the interface draws it, with the codes of the
 * first `ids` ids only (the interface never asks for more than its largest layout holds).
 */
export function tagFamily({ ids }: { ids: number }): Plugin {
  return {
    name: 'quillora-tag-family',
    resolveId: (id) => (id === virtualId ? resolvedId : null),
    load(id) {
      if (id !== resolvedId) return null;
      this.addWatchFile(source);
      const { family, side, cells, codes } = generateTagFamily();
      if (family !== 'tag36h11' || side * side !== cells.length) throw new Error('the tag family table is malformed');
      if (codes.length < ids) throw new Error(`the tag family has ${codes.length} codes, the layouts need ${ids}`);
      return [
        `export const side = ${side};`,
        `export const cells = ${JSON.stringify(cells)};`,
        `export const codes = ${JSON.stringify(codes.slice(0, ids))};`,
        '',
      ].join('\n');
    },
  };
}
