import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, normalize, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

/**
 * The folders of ui/, top to bottom. A file imports from its own folder and from folders
 * below its own, never from one above, so the folders form no cycle. Tests may check a
 * folder against any other. `controlPage` is the control page, an entry of its own beside
 * `app` that needs only the plate vocabulary and set control's status report
 * (`controls/setControl.ts`); `record` reports what the screen draws for the shot log, used
 * by `screen` and `settings` and built on `kit` and `state`. `device` is a joined phone's or
 * tablet's link to its hub, loaded by `app` only on a device page, over the plate page below it.
 */
const layers = ['build', 'app', 'controlPage', 'device', 'screen', 'settings', 'controls', 'record', 'kit', 'state', 'artwork', 'units', 'plate'];
const isTest = (path: string) => /\.test\.tsx?$/.test(path);

const ui = dirname(fileURLToPath(import.meta.url));
const sourceFile = /\.(ts|tsx|mts|mjs)$/;
const importSyntax = /(?:\bfrom\s*|\bimport\s*\(?\s*)['"](\.{1,2}\/[^'"]+)['"]/g;

/** Every source file under ui/, by its path relative to ui/. */
function sources(folder = ui): Map<string, string> {
  const files = new Map<string, string>();
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile() || !sourceFile.test(entry.name)) continue;
    const path = join(entry.parentPath, entry.name);
    files.set(relative(ui, path), readFileSync(path, 'utf8'));
  }
  return files;
}

/** The first folder of a path relative to ui/, or null for a file outside every folder. */
const folderOf = (path: string): string | null => (path.includes('/') ? path.split('/')[0] : null);

/** One line per import that goes upwards or into an unlisted folder, and per file-level cycle. */
function layerProblems(files: ReadonlyMap<string, string>): string[] {
  const problems: string[] = [];
  const edges = new Map<string, string[]>();
  for (const [path, text] of files) {
    const from = folderOf(path);
    const targets: string[] = [];
    for (const [, specifier] of text.matchAll(importSyntax)) {
      const target = normalize(join(dirname(path), specifier));
      if (target.startsWith('..')) continue; // assets outside ui/
      const to = folderOf(target);
      if (from && to && from !== to && !isTest(path)) {
        if (!layers.includes(from) || !layers.includes(to)) problems.push(`${path}: ${from} or ${to} is not in the list of layers`);
        else if (layers.indexOf(to) < layers.indexOf(from)) problems.push(`${path} imports ${specifier} from ${to}, above ${from}`);
      }
      const file = [target, `${target}.ts`, `${target}.tsx`, `${target}/index.ts`].find((name) => files.has(name));
      if (file) targets.push(file);
    }
    edges.set(path, targets);
  }
  // Depth-first search: a file met again while its own imports are still being walked closes a cycle.
  const state = new Map<string, 'walking' | 'done'>();
  const walk = (path: string, trail: string[]) => {
    if (state.get(path) === 'done') return;
    if (state.get(path) === 'walking') {
      problems.push(`cycle: ${[...trail.slice(trail.indexOf(path)), path].join(' → ')}`);
      return;
    }
    state.set(path, 'walking');
    for (const target of edges.get(path) ?? []) walk(target, [...trail, path]);
    state.set(path, 'done');
  };
  for (const path of edges.keys()) walk(path, []);
  return problems;
}

describe('the layers of ui/', () => {
  it('import only downwards and form no cycle', () => {
    expect(layerProblems(sources())).toEqual([]);
  });

  it('finds an upward import, an unlisted folder and a cycle', () => {
    const files = new Map([
      ['state/store.ts', "import { patterns } from '../screen/layouts';\nimport { a } from './a';"],
      ['screen/layouts.ts', "import { colors } from '../state';"],
      ['state/index.ts', "export * from './store';"],
      ['state/a.ts', "import type { b } from './b';"],
      ['state/b.ts', "import { store } from './store';"],
      ['extras/x.ts', "import { fill } from '../plate/styles';"],
      ['plate/values.test.ts', "import { colors } from '../state';"],
    ]);
    expect(layerProblems(files)).toEqual([
      "state/store.ts imports ../screen/layouts from screen, above state",
      'extras/x.ts: extras or plate is not in the list of layers',
      'cycle: state/store.ts → screen/layouts.ts → state/index.ts → state/store.ts',
      'cycle: state/store.ts → state/a.ts → state/b.ts → state/store.ts',
    ]);
  });
});
