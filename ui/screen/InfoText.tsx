import { Icon } from '../kit/Icon';
import { darkColors, isMobileWeb } from '../state';
import { systemFont } from '../plate/styles';

export interface InfoTextProps {
  /** True while the settings sheet is closed. */
  showInfoText: boolean;
  isLocked?: boolean;
  /** Handed in by the main screen; the desktop hint has no press behaviour. */
  onInfoPress?: () => void;
  onSettingsPress?: () => void;
  /** A phone or tablet: the hint names the gestures, not the keys. */
  touch?: boolean;
}

/**
 * The hint box follows the window width on every resize: 40 % wide from 30 % below 1400
 * logical pixels, 20 % wide from 40 % otherwise. A style rule rather than a measurement, so
 * the pre-rendered page is right before any script runs.
 */
export const infoTextCss =
  '.quillora-hint{left:30%;width:40%}@media (min-width:1400px){.quillora-hint{left:40%;width:20%}}' +
  // On a phone the gesture texts need most of the narrow width.
  '.quillora-hint.quillora-touch{left:10%;width:80%}';

const keyHints = [
  { icon: 'options', text: 'Spacebar to open options' },
  { icon: 'lock-closed', text: 'CTRL key to un-/lock screen' },
] as const;

const touchHints = [
  { icon: 'options', text: 'Swipe up for options' },
  { icon: 'lock-closed', text: 'Three fingers to un-/lock screen' },
] as const;

/** The hint box naming the two keyboard commands, shown while the sheet is closed and unlocked. */
export function InfoText({ showInfoText, isLocked = false, touch = isMobileWeb }: InfoTextProps) {
  if (!showInfoText || isLocked) return null;
  const hints = touch ? touchHints : keyHints;
  return (
    <div
      class={touch ? 'quillora-hint quillora-touch' : 'quillora-hint'}
      data-testid="info-text"
      style={{
        position: 'absolute',
        top: '66.67%',
        boxSizing: 'border-box',
        padding: '10px',
        borderRadius: '10px',
        backgroundColor: darkColors.primary,
        // A layer of its own, so its edges blend alike over the live layers and over the
        // still (a canvas, which the engine composites apart).
        willChange: 'transform',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
      }}
    >
      {hints.map(({ icon, text }) => (
        <div key={icon} style={{ display: 'flex', flexDirection: 'row', alignItems: 'center', margin: '4px 0' }}>
          <Icon name={icon} size={20} color={darkColors.text} />
          <span style={{ marginLeft: '8px', fontSize: '18px', color: darkColors.text, fontFamily: systemFont }}>{text}</span>
        </div>
      ))}
    </div>
  );
}
