import { Icon } from '../kit/Icon';
import { Fade } from '../kit/Fade';
import { darkColors } from '../state';
import { systemFont } from './styles';

export interface LockMessageProps {
  showLockMessage: boolean;
  isLocked: boolean;
  lockMessage: string;
  lockMessageColor: string;
}

/** The box in the middle of the screen that confirms each change of the lock. */
export function LockMessage({ showLockMessage, isLocked, lockMessage, lockMessageColor }: LockMessageProps) {
  return (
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
      <div role="status" style={{ display: 'contents' }}>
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
  );
}
