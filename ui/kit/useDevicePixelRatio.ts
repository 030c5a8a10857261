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

const readDeviceSize = (ratio: number): [number, number] =>
  typeof window === 'undefined' ? [0, 0] : [Math.round(window.innerWidth * ratio), Math.round(window.innerHeight * ratio)];

/** The window's size in device pixels, followed through resizes. */
export function useWindowDeviceSize(): [number, number] {
  const ratio = useDevicePixelRatio();
  const [size, setSize] = useState(() => readDeviceSize(ratio));
  useEffect(() => {
    const update = () =>
      setSize((old) => {
        const next = readDeviceSize(ratio);
        return next[0] === old[0] && next[1] === old[1] ? old : next;
      });
    update();
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, [ratio]);
  return size;
}
