import { Switch } from '../kit/Switch';
import { controlProblems, qrPath, setControl, useControlStatus, type ControlStatus } from '../controls/setControl';
import { darkColors } from '../state';
import { modalTitle } from './styles';

const text = { fontSize: '14px', color: darkColors.text };

/** Light modules around the code, as readers need to find it. */
const quietZone = 4;

/** The control page's address as a QR code, dark on white whatever the sheet's colours. */
function PageCode({ rows }: { rows: readonly string[] }) {
  const side = rows.length + 2 * quietZone;
  return (
    <svg
      data-testid="control-qr"
      role="img"
      aria-label="QR code of the control page's address"
      viewBox={`${-quietZone} ${-quietZone} ${side} ${side}`}
      width={side * 5}
      height={side * 5}
      shape-rendering="crispEdges"
      style={{ display: 'block', background: '#fff' }}
    >
      <path d={qrPath(rows)} fill="#000" />
    </svg>
  );
}

function ControlDetails({ status }: { status: ControlStatus }) {
  return (
    <div style={{ ...text, display: 'flex', flexDirection: 'column', gap: '8px', padding: '0 20px 10px' }}>
      <div>
        Plate name: <span data-testid="station-name" style={{ userSelect: 'text' }}>{status.name}</span>
      </div>
      {controlProblems(status).map((problem) => (
        <div key={problem} data-testid="control-problem" role="status" style={{ color: darkColors.accent }}>
          {problem}
        </div>
      ))}
      {status.page && (
        <>
          <div>
            Control page: <span data-testid="control-address" style={{ userSelect: 'text' }}>{status.page.address}</span>
          </div>
          {status.page.qr.length > 0 && <PageCode rows={status.page.qr} />}
        </>
      )}
    </div>
  );
}

/**
 * Set control of this station from one place (OSC and HTTP), in the program only. The key is
 * never shown: the plate is filmed.
 */
export function SetControlSection() {
  const status = useControlStatus();
  const control = setControl();
  if (!status || !control) return null;
  return (
    <div style={{ marginBottom: '10px' }}>
      <div style={modalTitle}>Set Control</div>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: '16px', padding: '0 20px 10px' }}>
        <span style={text}>Let controllers on the network drive this plate</span>
        <Switch value={status.on} onValueChange={(on) => void control.set(on)} label="Set control" testId="switch-control" />
      </div>
      <ControlDetails status={status} />
    </div>
  );
}
