import { Switch } from '../kit/Switch';
import { QrCode } from '../controls/QrCode';
import { controlProblems, setControl, useControlStatus, type ControlStatus } from '../controls/setControl';
import { darkColors } from '../state';
import { JoinDevices } from './JoinDevices';
import { modalTitle } from './styles';

const text = { fontSize: '14px', color: darkColors.text };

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
          {status.page.qr.length > 0 && <QrCode rows={status.page.qr} label="QR code of the control page's address" testId="control-qr" />}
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
      <JoinDevices status={status} control={control} />
    </div>
  );
}
