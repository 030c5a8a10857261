import { inProgramWindow, storageOf } from '../state/environment';
import { createObservable, useObservable } from '../state/observable';

/** The web-storage key of the shot-log switch, beside the remembered plate: "off" or absent. */
export const recordStorageKey = 'quillora.record';

interface Scope {
  localStorage?: Storage;
}

/**
 * Whether the host writes the shot log, as the user last set it (on unless turned off); a
 * storage that refuses the change gives one console line and the switch still follows.
 */
export function createRecordSetting(scope: Scope, log: (line: string) => void = console.warn) {
  const storage = storageOf(scope);
  let on = true;
  try {
    on = storage?.getItem(recordStorageKey) !== 'off';
  } catch {
    on = true;
  }
  const switched = createObservable(on);
  return {
    current: switched.current,
    set(value: boolean): void {
      try {
        if (value) storage?.removeItem(recordStorageKey);
        else storage?.setItem(recordStorageKey, 'off');
      } catch (error) {
        log(`quillora: the shot-log switch could not be remembered: ${String(error)}`);
      }
      switched.set(value);
    },
    subscribe: switched.subscribe,
  };
}

export type RecordSetting = ReturnType<typeof createRecordSetting>;

let pageSetting: RecordSetting | null = null;

/** This page's switch, made on first use. */
export function recordSetting(): RecordSetting {
  pageSetting ??= createRecordSetting(globalThis as Scope);
  return pageSetting;
}

/**
 * Whether this page's own program keeps the shot log, so its sheet offers the switch: not a
 * plain browser, and not a joined device, whose lines are its hub's to keep.
 */
export const hasRecordingHost = (): boolean => inProgramWindow();

/** The switch, followed as it changes. */
export function useRecordSetting(): [boolean, (on: boolean) => void] {
  const setting = recordSetting();
  return [useObservable(setting), setting.set];
}
