import { describe, expect, it, vi } from 'vitest';
import { getCurrent } from './windowClient';

function bridgeScope(reply: (window: string, operation: string, args: object) => Promise<unknown>, label?: string) {
  const invoke = vi.fn(reply);
  const scope = {
    __QUILLORA_HOST__: { invoke },
    ...(label ? { __QUILLORA_WINDOWS__: { all: [label], current: label } } : {}),
  };
  return { scope, invoke };
}

const noDocument = {} as Document;

describe('window client over the host bridge', () => {
  it('names the current window from the label record and sends the two operations', async () => {
    const { scope, invoke } = bridgeScope(async (_w, op) => (op === 'isFullscreen' ? true : null), 'main');
    const handle = getCurrent(scope, noDocument);
    expect(handle.label).toBe('main');
    await expect(handle.isFullscreen()).resolves.toBe(true);
    await expect(handle.setFullscreen(false)).resolves.toBeUndefined();
    expect(invoke.mock.calls).toEqual([
      ['main', 'isFullscreen', {}],
      ['main', 'setFullscreen', { fullscreen: false }],
    ]);
  });

  it('rejects an answer that is not a boolean, and passes host refusals on', async () => {
    const odd = getCurrent(bridgeScope(async () => 'yes', 'main').scope, noDocument);
    await expect(odd.isFullscreen()).rejects.toThrow('not a boolean');
    const refused = getCurrent(
      bridgeScope(async () => {
        throw new Error('window "main" not found');
      }).scope,
      noDocument,
    );
    await expect(refused.setFullscreen(true)).rejects.toThrow('window "main" not found');
  });
});

describe('window client without the bridge', () => {
  function fakeDocument(fullscreen: boolean) {
    const root = { requestFullscreen: vi.fn(async () => void (doc.fullscreenElement = root)) };
    const doc = {
      documentElement: root,
      fullscreenElement: fullscreen ? (root as unknown) : null,
      exitFullscreen: vi.fn(async () => void (doc.fullscreenElement = null)),
    };
    return { doc, root };
  }

  it.each([
    { from: false, to: true, requests: 1, exits: 0 },
    { from: true, to: false, requests: 0, exits: 1 },
    { from: true, to: true, requests: 0, exits: 0 },
    { from: false, to: false, requests: 0, exits: 0 },
  ])('uses the document fullscreen on the root element: $from -> $to', async ({ from, to, requests, exits }) => {
    const { doc, root } = fakeDocument(from);
    const handle = getCurrent({}, doc as unknown as Document);
    await expect(handle.isFullscreen()).resolves.toBe(from);
    await handle.setFullscreen(to);
    await expect(handle.isFullscreen()).resolves.toBe(to);
    expect(root.requestFullscreen).toHaveBeenCalledTimes(requests);
    expect(doc.exitFullscreen).toHaveBeenCalledTimes(exits);
  });
});
