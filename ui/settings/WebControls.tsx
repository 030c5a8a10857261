import { Icon } from '../kit/Icon';
import { Pressable } from '../kit/Pressable';
import { darkColors } from '../state';

export interface WebControlsProps {
  isFullscreen: boolean;
  toggleFullscreen: () => void;
  toggleModal: () => void;
  toggleInfoModal: () => void;
}

const buttonStyle = {
  padding: '10px',
  borderRadius: '5px',
  background: darkColors.primary,
  lineHeight: 1,
};

/** The row of three buttons at the bottom centre: fullscreen, settings and help. */
export function WebControls({ isFullscreen, toggleFullscreen, toggleModal, toggleInfoModal }: WebControlsProps) {
  const buttons = [
    { id: 'fullscreen', glyph: isFullscreen ? 'contract' : 'expand', label: isFullscreen ? 'Leave fullscreen' : 'Enter fullscreen', press: toggleFullscreen },
    { id: 'settings', glyph: 'options', label: 'Settings', press: toggleModal },
    { id: 'help', glyph: 'information-circle', label: 'Help', press: toggleInfoModal },
  ];
  return (
    <div
      style={{
        position: 'absolute',
        left: 0,
        right: 0,
        bottom: '20px',
        display: 'flex',
        flexDirection: 'row',
        justifyContent: 'center',
        alignItems: 'center',
        zIndex: 1000,
        pointerEvents: 'none',
      }}
    >
      {buttons.map(({ id, glyph, label, press }, i) => (
        <Pressable
          key={id}
          label={label}
          testId={`control-${id}`}
          onPress={press}
          style={{ ...buttonStyle, marginRight: i < buttons.length - 1 ? '5px' : 0, pointerEvents: 'auto' }}
        >
          <Icon name={glyph} size={30} color="white" />
        </Pressable>
      ))}
    </div>
  );
}
