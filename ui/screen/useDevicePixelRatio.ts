import { useEffect, useState } from 'preact/hooks';

const readRatio = () => (typeof window === 'undefined' ? 1 : window.devicePixelRatio || 1);

/** Device pixels per logical pixel, followed when the window moves to another display or zooms. */
export function useDevicePixelRatio(): number {
  const [ratio, setRatio] = useState(readRatio);
  useEffect(() => {
    let query: MediaQueryList | null = null;
    const watch = () => {
      query?.removeEventListener('change', watch);
      const current = readRatio();
      setRatio(current);
      query = window.matchMedia(`(resolution: ${current}dppx)`);
      query.addEventListener('change', watch);
    };
    watch();
    return () => query?.removeEventListener('change', watch);
  }, []);
  return ratio;
}
