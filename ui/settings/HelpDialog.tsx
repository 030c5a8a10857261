import type { ComponentChildren, JSX } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { Fade } from '../kit/Fade';
import { Icon } from '../kit/Icon';
import { Pressable } from '../kit/Pressable';
import { stopTouchStarts } from '../kit/stopTouchStarts';
import { darkColors } from '../state';
import { systemFont } from '../plate/styles';
import { productPageText, productPageUrl, tippingPageUrl } from './links';

export interface InfoModalProps {
  visible: boolean;
  onClose: () => void;
}

function Key({ children }: { children: ComponentChildren }) {
  return (
    <span
      style={{
        fontWeight: 'bold',
        color: darkColors.accent,
        background: darkColors.secondary,
        padding: '2px 6px',
        borderRadius: '4px',
      }}
    >
      {children}
    </span>
  );
}

const commands: { glyph: string; title: string; description: ComponentChildren }[] = [
  { glyph: 'options', title: 'Open Settings', description: <>Press <Key>Spacebar</Key> or click the options button</> },
  { glyph: 'lock-closed', title: 'Lock/Unlock Screen', description: <>Press <Key>CTRL</Key> key to lock or unlock the screen</> },
  { glyph: 'expand', title: 'Toggle Fullscreen', description: <>Press <Key>ESC</Key> or click the fullscreen button</> },
  { glyph: 'swap-vertical', title: 'Infinite Scroll', description: 'Enable vertical or horizontal infinite scrolling in settings' },
];

const subtitle: JSX.CSSProperties = {
  fontSize: '16px',
  fontWeight: 600,
  color: darkColors.accent,
  textAlign: 'center',
  lineHeight: '24px',
  margin: '10px 0 20px',
};

const divider: JSX.CSSProperties = { height: '1px', background: darkColors.secondary, margin: '20px 0', flexShrink: 0 };

/** A new browsing window with no reference back to this page; the main window stays as it is. */
function openTippingPage() {
  window.open(tippingPageUrl, '_blank', 'noopener');
}

const stopPropagation = (event: Event) => event.stopPropagation();

const focusable = 'a[href], button:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * While the dialog is shown: Tab and Shift+Tab cycle through its own controls, releasing
 * Escape asks it to close, and on hiding the focus goes back where it was before.
 */
function useDialogKeys(box: { current: HTMLElement | null }, visible: boolean, onClose: () => void) {
  const close = useRef(onClose);
  close.current = onClose;

  // As the dialog appears, not a frame later: a key or a click in that frame counts.
  useLayoutEffect(() => {
    if (!visible) return;
    const before = document.activeElement;
    box.current?.querySelector<HTMLElement>(focusable)?.focus();

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Tab' || !box.current) return;
      const items = [...box.current.querySelectorAll<HTMLElement>(focusable)];
      if (items.length === 0) return;
      // From outside the dialog, Tab goes to the first control and Shift+Tab to the last.
      const at = items.indexOf(document.activeElement as HTMLElement);
      const from = at === -1 ? (event.shiftKey ? 0 : -1) : at;
      event.preventDefault();
      items[(from + (event.shiftKey ? -1 : 1) + items.length) % items.length]?.focus();
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.code === 'Escape') close.current();
    };
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('keyup', onKeyUp);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [visible, box]);
}

/** The help and support dialog over the whole window. */
export function InfoModal({ visible, onClose }: InfoModalProps) {
  const box = useRef<HTMLDivElement>(null);
  useDialogKeys(box, visible, onClose);

  return (
    <Fade
      visible={visible}
      duration={300}
      easingIn="ease-in"
      easingOut="ease-out"
      style={{ position: 'fixed', top: 0, right: 0, bottom: 0, left: 0, zIndex: 10000, fontFamily: systemFont, cursor: 'auto' }}
    >
      {/* The dialog covers the gesture area: no swipe or three-finger touch starts through it. */}
      <div
        ref={stopTouchStarts}
        onPointerDown={stopPropagation}
        style={{
          position: 'absolute',
          inset: 0,
          background: 'rgba(0, 0, 0, 0.9)',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
        }}
      >
        <div
          ref={box}
          role="dialog"
          aria-modal="true"
          aria-labelledby="help-title"
          style={{
            position: 'relative',
            boxSizing: 'border-box',
            display: 'flex',
            flexDirection: 'column',
            width: '50%',
            maxWidth: '600px',
            maxHeight: '90%',
            padding: '50px 20px 20px',
            borderRadius: '12px',
            background: darkColors.primary,
            boxShadow: '0 2px 3.84px rgba(0, 0, 0, 0.25)',
          }}
        >
          <Pressable
            dim
            label="Close"
            onPress={onClose}
            style={{ position: 'absolute', top: '10px', right: '10px', zIndex: 1, lineHeight: 1 }}
          >
            <Icon name="close" size={30} color={darkColors.accent} />
          </Pressable>
          <div style={{ overflowY: 'auto', minHeight: 0, display: 'flex', flexDirection: 'column', paddingBottom: '20px' }}>
            <div
              id="help-title"
              style={{ fontSize: '22px', fontWeight: 'bold', color: darkColors.accent, textAlign: 'center', marginBottom: '18px' }}
            >
              How to Use
            </div>
            {commands.map(({ glyph, title, description }) => (
              <div key={title} style={{ display: 'flex', flexDirection: 'row', alignItems: 'flex-start', padding: '0 10px', marginBottom: '20px' }}>
                <Icon name={glyph} size={24} color={darkColors.accent} style={{ marginRight: '15px', marginTop: '2px' }} />
                <div style={{ flex: 1 }}>
                  <div style={{ fontSize: '16px', fontWeight: 'bold', color: darkColors.accent, marginBottom: '5px' }}>{title}</div>
                  <div style={{ fontSize: '14px', color: darkColors.text, lineHeight: '20px' }}>{description}</div>
                </div>
              </div>
            ))}
            <div style={divider} />
            <div style={subtitle}>You like Quillora? Support us!</div>
            <div style={{ fontSize: '14px', fontStyle: 'italic', color: darkColors.text, textAlign: 'justify', lineHeight: '22px', marginBottom: '10px' }}>
              We offer this service for free and intend to keep it that way! We hope it proves valuable for your
              production needs. If you find the tool helpful, please consider buying our team a coffee to support the
              server and hosting expense.
            </div>
            <div style={subtitle}>Thank you!</div>
            <Pressable
              dim
              onPress={openTippingPage}
              style={{
                alignSelf: 'center',
                background: '#FFDD00',
                borderRadius: '8px',
                padding: '15px 30px',
                marginBottom: '10px',
                fontSize: '18px',
                fontWeight: 'bold',
                color: '#000',
                textAlign: 'center',
              }}
            >
              {'\u2615 Buy me a coffee'}
            </Pressable>
            <div style={divider} />
            <div style={{ fontSize: '12px', color: darkColors.text, textAlign: 'center' }}>
              More info at{' '}
              <a href={productPageUrl} target="_blank" rel="noopener" style={{ color: darkColors.accent, textDecoration: 'underline' }}>
                {productPageText}
              </a>
            </div>
          </div>
        </div>
      </div>
    </Fade>
  );
}
