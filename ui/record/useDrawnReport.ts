import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useDevicePixelRatio } from '../kit/useDevicePixelRatio';
import { plateFields, plateOf } from '../plate/plateRecord';
import { useQuilloraState } from '../state';
import { hostBridgeGlobal } from '../state/environment';
import { useScreenSize } from '../state/screenSize';
import { describePlate } from './drawnPlate';
import { pngBase64Of } from './png';
import { useRecordSetting } from './recordSetting';

/** Resizes and plate changes come in bursts: one description once they settle. */
export const drawnReportDelayMs = 150;

type HostScope = { [hostBridgeGlobal]?: { invoke(window: string, operation: string, args: object): Promise<unknown> } };

const readCssSize = (): [number, number] => (typeof window === 'undefined' ? [0, 0] : [window.innerWidth, window.innerHeight]);

/**
 * Tells the host what the plate draws whenever that changes, and the still whenever one is
 * taken or dropped, for its shot log; nothing in a browser.
 */
export function useDrawnReport(): void {
  const state = useQuilloraState();
  const ratio = useDevicePixelRatio();
  const size = useScreenSize();
  const [record] = useRecordSetting();
  const [[cssWidth, cssHeight], setCssSize] = useState(readCssSize);
  useEffect(() => {
    const resized = () => setCssSize(readCssSize());
    window.addEventListener('resize', resized);
    return () => window.removeEventListener('resize', resized);
  }, []);
  // A new record only when one of its fields changes.
  const plate = useMemo(() => plateOf(state), plateFields.map((field) => state[field]));
  const drawn = useMemo(
    () =>
      describePlate(plate, {
        cssWidth,
        cssHeight,
        ratio,
        mmPerDevicePx: size.mmPerDevicePx,
        confirmed: size.source === 'measured',
        record,
      }),
    [plate, cssWidth, cssHeight, ratio, size, record],
  );
  const still = state.cachedStill;
  useEffect(() => {
    const bridge = (globalThis as HostScope)[hostBridgeGlobal];
    if (!bridge) return;
    const png = still === null ? null : pngBase64Of(still);
    bridge.invoke('main', 'reportStill', { png }).catch((error: unknown) => {
      console.error(`Giving the host the still failed: ${error instanceof Error ? error.message : String(error)}`);
    });
  }, [still]);
  const sent = useRef('');
  useEffect(() => {
    const bridge = (globalThis as HostScope)[hostBridgeGlobal];
    if (!bridge) return;
    const timer = setTimeout(() => {
      const text = JSON.stringify(drawn);
      if (text === sent.current) return;
      sent.current = text;
      bridge.invoke('main', 'reportDrawn', { drawn }).catch((error: unknown) => {
        console.error(`Describing the plate to the host failed: ${error instanceof Error ? error.message : String(error)}`);
      });
    }, drawnReportDelayMs);
    return () => clearTimeout(timer);
  }, [drawn]);
}
