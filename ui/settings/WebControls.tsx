import { Icon } from '../kit/Icon';
import { Pressable } from '../kit/Pressable';
import { useEffect, useRef, useState } from 'preact/hooks';
import { darkColors, inProgramWindow } from '../state';
import { systemFont } from '../plate/styles';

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

/** What the fullscreen button says where the browser has no Fullscreen API (iPhone Safari). */
export const installedAppNote = 'For fullscreen, add Quillora to the Home Screen and open it from there';
const noteMs = 4000;

/** A plain browser page that cannot ask for fullscreen; the installed web app is fullscreen by itself. */
function lacksFullscreenApi(): boolean {
  return !inProgramWindow() && typeof document.documentElement.requestFullscreen !== 'function';
}

/** The row of three buttons at the bottom centre: fullscreen, settings and help. */
export function WebControls({ isFullscreen, toggleFullscreen, toggleModal, toggleInfoModal }: WebControlsProps) {
  const [note, setNote] = useState(false);
  const noteTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(noteTimer.current), []);
  const pressFullscreen = () => {
    if (!lacksFullscreenApi()) return toggleFullscreen();
    setNote(true);
    clearTimeout(noteTimer.current);
    noteTimer.current = setTimeout(() => setNote(false), noteMs);
  };
  const buttons = [
    { id: 'fullscreen', glyph: isFullscreen ? 'contract' : 'expand', label: isFullscreen ? 'Leave fullscreen' : 'Enter fullscreen', press: pressFullscreen },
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
        // A layer of its own, so the buttons' edges blend alike over the live layers and
        // over the still (a canvas, which the engine composites apart).
        willChange: 'transform',
      }}
    >
      {note && (
        <div
          role="status"
          data-testid="fullscreen-note"
          style={{
            position: 'absolute',
            bottom: '60px',
            left: '5%',
            right: '5%',
            textAlign: 'center',
            fontFamily: systemFont,
            fontSize: '16px',
            color: darkColors.text,
          }}
        >
          <span style={{ display: 'inline-block', padding: '10px', borderRadius: '5px', background: darkColors.primary }}>{installedAppNote}</span>
        </div>
      )}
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
