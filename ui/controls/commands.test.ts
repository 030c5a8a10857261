import { describe, expect, it, vi } from 'vitest';
import { handleKeyDown } from './commands';

function press(code: string, isFullscreen: boolean, repeat = false) {
  const event = { code, repeat, ctrlKey: code.startsWith('Control'), preventDefault: vi.fn() };
  const commands = { toggleModal: vi.fn(), toggleLock: vi.fn(), isFullscreen, toggleFullscreen: vi.fn() };
  handleKeyDown(event as unknown as KeyboardEvent, commands);
  const called = Object.entries(commands).filter(([, v]) => typeof v === 'function' && v.mock.calls.length > 0);
  return { suppressed: event.preventDefault.mock.calls.length === 1, called: called.map(([name]) => name) };
}

describe('key commands', () => {
  it.each([
    { code: 'Space', isFullscreen: false, suppressed: true, called: ['toggleModal'] },
    { code: 'ControlLeft', isFullscreen: false, suppressed: true, called: ['toggleLock'] },
    { code: 'ControlRight', isFullscreen: true, suppressed: true, called: ['toggleLock'] },
    { code: 'Escape', isFullscreen: true, suppressed: true, called: ['toggleFullscreen'] },
    { code: 'Escape', isFullscreen: false, suppressed: true, called: [] },
    { code: 'KeyA', isFullscreen: true, suppressed: false, called: [] },
    { code: 'Enter', isFullscreen: false, suppressed: false, called: [] },
    // Held keys repeat their command: auto-repeat is not filtered.
    { code: 'ControlLeft', isFullscreen: false, repeat: true, suppressed: true, called: ['toggleLock'] },
    { code: 'Space', isFullscreen: false, repeat: true, suppressed: true, called: ['toggleModal'] },
  ])('$code (fullscreen: $isFullscreen, repeat: $repeat)', ({ code, isFullscreen, repeat, suppressed, called }) => {
    expect(press(code, isFullscreen, repeat)).toEqual({ suppressed, called });
  });
});
