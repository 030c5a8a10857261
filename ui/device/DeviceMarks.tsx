import type { JSX } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { systemFont } from '../settings/styles';
import { darkColors } from '../state';
import { showsAwayMark, type DeviceViewStore } from './deviceView';

/** What the page says when its link to the hub has ended. */
const endings: Partial<Record<string, string>> = {
  removed: 'Removed from the set',
  refused: 'This device is no longer part of the set: open the join address on the station\'s sheet again.',
  codeRefused: "This join code is not valid any more. Ask for the new one on the station's sheet.",
};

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
 * Over the plate: a small mark in a corner while an unlocked plate cannot reach its hub (a
 * locked plate shows nothing over it), and a notice once the link has ended.
 */
export function DeviceMarks({ view }: { view: DeviceViewStore }) {
  const [current, setCurrent] = useState(view.current);
  useEffect(() => {
    setCurrent(view.current());
    return view.subscribe(setCurrent);
  }, [view]);
  const ending = endings[current.status];
  return (
    <>
      {showsAwayMark(current) && (
        <div
          data-testid="device-away"
          role="status"
          aria-label="Away from the set's hub"
          style={{ position: 'absolute', top: '10px', right: '10px', width: '12px', height: '12px', borderRadius: '50%', background: '#ffb347', border: '2px solid #000000', pointerEvents: 'none' }}
        />
      )}
      {ending && (
        <div role="alert" data-testid="device-ended" style={notice}>
          {ending}
        </div>
      )}
    </>
  );
}
