import { describe, expect, it } from 'vitest';
import { plateStorageKey } from './persistence';
import { startGateScript } from './startGate';
import { startRecordGlobal } from './startup';

/** Runs the gate's script text as the page's head would, against a stand-in root and storage. */
function runGate(record: unknown, remembered: string | null = null) {
  const classes = new Set<string>();
  const style = new Map<string, string>();
  const root = {
    classList: { add: (name: string) => classes.add(name) },
    style: { setProperty: (name: string, value: string) => style.set(name, value) },
  };
  const scope = {
    window: { [startRecordGlobal]: record },
    document: { documentElement: root },
    localStorage: { getItem: (key: string) => (key === plateStorageKey ? remembered : null) },
  };
  new Function('scope', `with(scope){${startGateScript}}`)(scope);
  return { covered: classes.size > 0, colour: [...style.values()][0] ?? null };
}

describe('start gate', () => {
  it.each([
    ['no record', null, null, { covered: false, colour: null }],
    ['a remembered plate', null, '{}', { covered: true, colour: null }],
    // The key colour the host painted the window in, dimmed as the plate will be.
    ['a plate with its key colour', { plate: { backgroundColor: '#0047bb', keyBrightness: -1 }, keyColour: '#003289' }, null, { covered: true, colour: '#003289' }],
    ['a short colour', { plate: {}, keyColour: '#abc' }, null, { covered: true, colour: '#abc' }],
    ['no colour', { plate: { iconSize: 20 } }, null, { covered: true, colour: null }],
    ['not a colour', { plate: {}, keyColour: 'red;x:y' }, null, { covered: true, colour: null }],
    ['a key colour without a plate', { keyColour: '#0047bb' }, null, { covered: false, colour: null }],
    ['the lock alone', { locked: true }, null, { covered: true, colour: null }],
    ['a monitor alone', { monitor: { name: 'X' } }, null, { covered: false, colour: null }],
  ])('%s', (_, record, remembered, shown) => {
    expect(runGate(record, remembered)).toEqual(shown);
  });
});
