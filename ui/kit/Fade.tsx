import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

export interface FadeProps {
  visible: boolean;
  /** Length of each fade in milliseconds. */
  duration: number;
  easingIn?: string;
  easingOut?: string;
  style?: JSX.CSSProperties;
  children: ComponentChildren;
}

/**
 * A box that fades in when `visible` turns true and fades out, taking no pointer input,
 * when it turns false; it leaves the document once the fade-out has ended. A reversal in
 * mid-fade continues from the current opacity.
 */
export function Fade({ visible, duration, easingIn = 'linear', easingOut = 'linear', style, children }: FadeProps) {
  // Stays true after `visible` turns false until the fade-out has ended.
  const [present, setPresent] = useState(visible);
  const [opaque, setOpaque] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    if (!visible) return;
    setPresent(true);
    if (opaque) return;
    // Commit the transparent start before the opacity changes, so that change is animated.
    if (box.current) void getComputedStyle(box.current).opacity;
    setOpaque(true);
  }, [visible, opaque]);

  useEffect(() => {
    if (visible || !present) return;
    setOpaque(false);
    const timer = setTimeout(() => setPresent(false), duration);
    return () => clearTimeout(timer);
  }, [visible, present, duration]);

  if (!visible && !present) return null;
  const shown = visible && opaque;
  return (
    <div
      ref={box}
      style={{
        ...style,
        opacity: shown ? 1 : 0,
        transition: `opacity ${duration}ms ${shown ? easingIn : easingOut}`,
        pointerEvents: visible ? style?.pointerEvents : 'none',
      }}
    >
      {children}
    </div>
  );
}
