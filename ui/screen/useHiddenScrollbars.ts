import { useEffect } from 'preact/hooks';

const styleId = 'quillora-hidden-scrollbars';

/** Zero specificity, so an element that styles its own scrollbar keeps it. */
const rule = ':where(*){scrollbar-width:none}:where(*)::-webkit-scrollbar{display:none}';

/** Hides the scrollbars of every element while the calling screen is shown. */
export function useHiddenScrollbars(): void {
  useEffect(() => {
    const style = document.createElement('style');
    style.id = styleId;
    style.textContent = rule;
    document.head.append(style);
    return () => style.remove();
  }, []);
}
