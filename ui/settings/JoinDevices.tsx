import { useEffect, useState } from 'preact/hooks';
import { Pressable } from '../kit/Pressable';
import { touchTargetSize } from '../kit/touchTarget';
import { useConfirmation } from '../kit/useConfirmation';
import { deviceLine, joinValidity, type Device } from '../controls/joinDevices';
import { QrCode } from '../controls/QrCode';
import type { ControlStatus, SetControl } from '../controls/setControl';
import { darkColors } from '../state';
import { textButton } from './styles';

const text = { fontSize: '14px', color: darkColors.text };

/** Removal's buttons are pressed on set, in the dark: a fingertip's box, wherever the sheet is. */
const removal = { ...textButton, minHeight: `${touchTargetSize}px`, minWidth: `${touchTargetSize}px` } as const;

/**
 * One joined device with its removal, which asks first: a mis-tap would cut a filmed device
 * off. The question's "Cancel" takes the place of "Remove", so a double tap cancels.
 */
function DeviceItem({ device, onRemove }: { device: Device; onRemove: () => void }) {
  const { asking, ask, answer } = useConfirmation();
  return (
    <li data-testid="device" style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: '16px', flexWrap: 'wrap' }}>
      <span>
        <span style={{ userSelect: 'text', fontWeight: 600 }}>{device.name}</span> <span data-testid="device-line">{deviceLine(device)}</span>
      </span>
      {asking ? (
        <span role="group" aria-label={`Remove ${device.name}?`} style={{ display: 'flex', alignItems: 'center', gap: '8px', marginLeft: 'auto' }}>
          <span data-testid="remove-question">Remove {device.name}?</span>
          <Pressable
            dim
            label={`Yes, remove ${device.name}`}
            testId="remove-device-yes"
            onPress={() => {
              answer();
              onRemove();
            }}
            style={removal}
          >
            Remove
          </Pressable>
          <Pressable dim label="Cancel" testId="remove-device-cancel" onPress={answer} style={removal}>
            Cancel
          </Pressable>
        </span>
      ) : (
        <Pressable dim label={`Remove ${device.name}`} testId="remove-device" onPress={ask} style={removal}>
          Remove
        </Pressable>
      )}
    </li>
  );
}

/** How often the sheet asks the host again for its devices while control runs. */
const askEveryMs = 2000;

/**
 * Joining phones and tablets to this station: the join address in full (selectable, to type
 * in) with its QR code, a new code on demand, and the devices joined, each removable once asked.
 */
export function JoinDevices({ status, control }: { status: ControlStatus; control: SetControl }) {
  const [problem, setProblem] = useState<string | null>(null);
  // While the sheet shows them, devices join and leave and the code ages: asked again now and then.
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    if (!status.on) return undefined;
    const timer = setInterval(() => {
      setNow(Date.now());
      void control.refresh();
    }, askEveryMs);
    return () => clearInterval(timer);
  }, [control, status.on]);
  const { join, devices } = status;
  const validity = join && joinValidity(join, now);
  if (!join && devices.length === 0) return null;
  const act = (done: Promise<string | null>, what: string) =>
    void done.then((refused) => setProblem(refused === null ? null : `${what}: ${refused}`));
  return (
    <div style={{ ...text, display: 'flex', flexDirection: 'column', gap: '8px', padding: '0 20px 10px' }}>
      {join && (
        <>
          <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: '16px' }}>
            <strong>Join a phone</strong>
            <Pressable dim label="New join code" testId="new-join-code" onPress={() => act(control.newJoinCode(), 'No new join code')} style={textButton}>
              New join code
            </Pressable>
          </div>
          <div>
            Scan the code with the phone, or open <span data-testid="join-address" style={{ userSelect: 'text', overflowWrap: 'anywhere', fontWeight: 600 }}>{join.address}</span>
          </div>
          {join.qr.length > 0 && <QrCode rows={join.qr} label="QR code of the join address" testId="join-qr" />}
          {validity && <div data-testid="join-validity">{validity}</div>}
        </>
      )}
      {problem && (
        <div role="alert" data-testid="join-problem" style={{ color: darkColors.accent }}>
          {problem}
        </div>
      )}
      {devices.length > 0 && (
        <ul aria-label="Joined devices" style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: '6px' }}>
          {devices.map((device) => (
            <DeviceItem key={device.name} device={device} onRemove={() => act(control.removeDevice(device.name), `${device.name} not removed`)} />
          ))}
        </ul>
      )}
    </div>
  );
}
