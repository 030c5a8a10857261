import type { JSX } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { systemFont } from '../settings/styles';
import { darkColors } from '../state';
import { shownMark, type DeviceViewStore } from './deviceView';

/** What the page says when its link to the hub has ended. */
const endings = {
  removed: 'Removed from the set',
  refused: "This device is no longer part of the set: open the join address on the station's sheet again.",
  codeRefused: "This join code is not valid any more. Ask for the new one on the station's sheet.",
  full: 'This set has 64 devices: remove one on the hub first',
} as const;

const notice: JSX.CSSProperties = {
  position: 'absolute',
  left: '50%',
  top: '50%',
  transform: 'translate(-50%, -50%)',
  maxWidth: '80%',
  padding: '16px 20px',
  borderRadius: '12px',
  background: darkColors.primary,
  color: darkColors.text,
  fontFamily: systemFont,
  fontSize: '15px',
  textAlign: 'center',
};

/**
 * Over an unlocked plate (a locked one shows nothing over it): a small mark in a corner while
 * it cannot reach its hub, and a notice once the link has ended.
 */
export function DeviceMarks({ view }: { view: DeviceViewStore }) {
  const [current, setCurrent] = useState(view.current);
  useEffect(() => {
    setCurrent(view.current());
    return view.subscribe(setCurrent);
  }, [view]);
  const mark = shownMark(current);
  return (
    <>
      {mark === 'away' && (
        <div
          data-testid="device-away"
          role="status"
          aria-label="Away from the set's hub"
          style={{ position: 'absolute', top: '10px', right: '10px', width: '12px', height: '12px', borderRadius: '50%', background: '#ffb347', border: '2px solid #000000', pointerEvents: 'none' }}
        />
      )}
      {mark !== null && mark !== 'away' && (
        <div role="alert" data-testid="device-ended" style={notice}>
          {endings[mark]}
        </div>
      )}
    </>
  );
}
