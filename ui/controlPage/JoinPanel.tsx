import { joinValidity, type JoinCode } from '../controls/joinDevices';
import { QrCode } from '../controls/QrCode';
import { button, row, warning } from './styles';

/** This station's join code: the address a phone opens to join the set, with its QR code. */
export function JoinPanel({ join, now, problem, onNewCode }: { join: JoinCode; now: number; problem: string | null; onNewCode: () => void }) {
  const validity = joinValidity(join, now);
  return (
    <section aria-label="Join a phone" style={{ margin: '16px 0 0' }}>
      <h2 style={{ fontSize: '16px', margin: '0 0 4px' }}>Join a phone</h2>
      <div style={row}>
        <span>
          Scan the code with the phone, or open{' '}
          <span data-testid="join-address" style={{ userSelect: 'text', overflowWrap: 'anywhere', fontWeight: 700 }}>
            {join.address}
          </span>
        </span>
        <button type="button" style={button} onClick={onNewCode}>
          New join code
        </button>
      </div>
      {join.qr.length > 0 && <QrCode rows={join.qr} label="QR code of the join address" testId="join-qr" />}
      {validity && <div data-testid="join-validity">{validity}</div>}
      {problem && (
        <div role="alert" data-testid="join-problem" style={{ ...warning, background: '#9b1c1c' }}>
          {problem}
        </div>
      )}
    </section>
  );
}
