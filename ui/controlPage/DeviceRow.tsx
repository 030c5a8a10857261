import { useConfirmation } from '../kit/useConfirmation';
import { deviceTitle, type DeviceAddress } from './devices';
import { detailsText, type Reach, type Row } from './picture';
import { button, reachColours, warning } from './styles';

/** A device under its hub's card: chosen and set like a station, through its hub. */
export function DeviceRow({ device, shown, hubReach, reachable, chosen, onToggle, onRemove }: { device: DeviceAddress; shown: Row; hubReach: Reach; reachable: boolean; chosen: boolean; onToggle: () => void; onRemove?: () => void }) {
  const { state, error } = shown;
  const usable = reachable && device.online;
  // What the hub says of the device counts only while the hub itself can be reached.
  const hubLost = hubReach === 'gone' || hubReach === 'not proven';
  const line = hubLost ? `Not reachable through ${device.hubName}` : hubReach === 'asking' ? 'Asking…' : device.online ? 'Online' : 'Away: not connected to its hub';
  const colour = hubLost ? reachColours.gone : hubReach === 'asking' ? reachColours.asking : device.online ? reachColours.live : reachColours.stale;
  return (
    <li data-testid="device" data-online={String(device.online)} style={{ listStyle: 'none', borderTop: '1px solid #444', padding: '8px 0 0', marginTop: '8px' }}>
      <div style={{ display: 'flex', gap: '10px', alignItems: 'center', flexWrap: 'wrap' }}>
        <label style={{ display: 'flex', gap: '10px', alignItems: 'center', minHeight: '44px', flex: '1 1 auto', minWidth: 0 }}>
          <input type="checkbox" checked={chosen && usable} disabled={!usable} onChange={onToggle} style={{ width: '24px', height: '24px' }} />
          <span data-testid="swatch" style={{ width: '28px', height: '28px', borderRadius: '6px', border: '1px solid #888', flex: 'none', background: state?.background ?? 'transparent' }} />
          <strong style={{ overflowWrap: 'anywhere' }}>{deviceTitle(device)}</strong>
        </label>
        {onRemove && <RemoveDevice name={device.name} onRemove={onRemove} />}
      </div>
      <div data-testid="device-details">{state && reachable ? detailsText(state) : ''}</div>
      <div data-testid="device-reach" role={hubLost ? 'alert' : 'status'} style={{ ...warning, background: colour }}>
        {line}
      </div>
      {error && (
        <div role="alert" data-testid="refusal" style={{ ...warning, background: '#9b1c1c' }}>
          {error}
        </div>
      )}
    </li>
  );
}

/**
 * "Remove", asked first: a mis-tap would cut a filmed device off during a take. The question's
 * "Cancel" takes the place of "Remove", so a double tap cancels; left alone, it falls back.
 */
function RemoveDevice({ name, onRemove }: { name: string; onRemove: () => void }) {
  const { asking, ask, answer } = useConfirmation();
  if (!asking) {
    return (
      <button type="button" style={button} aria-label={`Remove ${name}`} onClick={ask}>
        Remove
      </button>
    );
  }
  return (
    <span role="group" aria-label={`Remove ${name}?`} style={{ display: 'flex', gap: '8px', alignItems: 'center', flexWrap: 'wrap' }}>
      <span data-testid="remove-question">Remove {name}?</span>
      <button
        type="button"
        style={button}
        aria-label={`Yes, remove ${name}`}
        onClick={() => {
          answer();
          onRemove();
        }}
      >
        Remove
      </button>
      <button type="button" style={button} onClick={answer}>
        Cancel
      </button>
    </span>
  );
}
