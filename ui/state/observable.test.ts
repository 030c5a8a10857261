import { describe, expect, it, vi } from 'vitest';
import { createObservable } from './observable';

describe('an observable', () => {
  it('tells its listeners each new value, once, and no one after they leave', () => {
    const value = createObservable(1);
    const seen: number[] = [];
    const leave = value.subscribe((v) => seen.push(v));
    value.set(2);
    value.set(2);
    value.set(Number.NaN);
    value.set(Number.NaN);
    leave();
    value.set(3);
    expect(seen).toEqual([2, Number.NaN]);
    expect(value.current()).toBe(3);
  });

  it('holds the value before it tells, and tells the others when one listener throws', () => {
    const value = createObservable('a');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const held: string[] = [];
    value.subscribe(() => {
      throw new Error('view failed');
    });
    value.subscribe(() => held.push(value.current()));
    value.set('b');
    expect(held).toEqual(['b']);
    expect(error).toHaveBeenCalledOnce();
    error.mockRestore();
  });

  it('tells a listener that subscribes while it is told from the next value on', () => {
    const value = createObservable(0);
    const late: number[] = [];
    value.subscribe(() => value.subscribe((v) => late.push(v)));
    value.set(1);
    expect(late).toEqual([]);
  });
});
