import { Icon } from '../kit/Icon';
import { Fade } from '../kit/Fade';
import { darkColors } from '../state';
import { systemFont } from '../plate/styles';

export interface LockMessageProps {
  showLockMessage: boolean;
  isLocked: boolean;
  lockMessage: string;
  lockMessageColor: string;
}

/** Out of sight, but read by assistive technology. */
const visuallyHidden = {
  position: 'absolute',
  width: '1px',
  height: '1px',
  overflow: 'hidden',
  clipPath: 'inset(50%)',
  whiteSpace: 'nowrap',
} as const;

/**
 * The box in the middle of the screen that confirms each change of the lock. The message is
 * announced through a live region that is always present, so a screen reader hears each
 * new text; the box, which comes and goes, is only what is seen.
 */
export function LockMessage({ showLockMessage, isLocked, lockMessage, lockMessageColor }: LockMessageProps) {
  return (
    <>
    <div role="status" aria-live="polite" data-testid="lock-announcement" style={visuallyHidden}>
      {showLockMessage ? lockMessage : ''}
    </div>
    <Fade
      visible={showLockMessage}
      duration={300}
      style={{
        position: 'absolute',
        top: '50%',
        left: '50%',
        transform: 'translate(-50%, -50%)',
        zIndex: 100,
        display: 'flex',
        flexDirection: 'row',
        alignItems: 'center',
        justifyContent: 'center',
        background: darkColors.primary,
        padding: '15px 20px',
        borderRadius: '5px',
      }}
    >
      <div aria-hidden="true" data-testid="lock-message" style={{ display: 'contents' }}>
        <Icon name={isLocked ? 'lock-closed' : 'lock-open'} size={24} color={lockMessageColor} />
        <span
          style={{
            marginLeft: '10px',
            fontSize: '18px',
            fontWeight: 600,
            color: lockMessageColor,
            fontFamily: systemFont,
            whiteSpace: 'nowrap',
          }}
        >
          {lockMessage}
        </span>
      </div>
    </Fade>
    </>
  );
}
