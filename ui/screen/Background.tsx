import { useLayoutEffect, useRef } from 'preact/hooks';
import { shownKeyColour } from '../plate/keyColour';
import { useQuilloraState } from '../state';
import { isChart, paintChart, type ChartId } from '../plate/charts';
import { fill } from '../plate/styles';

/** The chroma fill beneath the markers, dimmed by the key brightness, or a calibration chart covering it. */
export function Background() {
  const { backgroundColor, backgroundPattern, keyBrightness } = useQuilloraState();
  return (
    <div data-testid="background" style={{ ...fill, backgroundColor: shownKeyColour(backgroundColor, keyBrightness) }}>
      {isChart(backgroundPattern) && <Chart id={backgroundPattern} />}
    </div>
  );
}

/** The canvas's size in device pixels, exact where the engine reports it, else rounded. */
function devicePixelSize(entry: ResizeObserverEntry): [number, number] {
  const device = entry.devicePixelContentBoxSize?.[0];
  if (device) return [device.inlineSize, device.blockSize];
  const ratio = window.devicePixelRatio || 1;
  return [Math.round(entry.contentRect.width * ratio), Math.round(entry.contentRect.height * ratio)];
}

/** A chart drawn one canvas pixel per device pixel, redrawn whenever the window's size changes. */
function Chart({ id }: { id: ChartId }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useLayoutEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const observer = new ResizeObserver((entries) => {
      const [width, height] = devicePixelSize(entries[entries.length - 1]);
      element.width = width;
      element.height = height;
      const context = element.getContext('2d', { alpha: false });
      if (context) paintChart(context, id, width, height);
    });
    try {
      observer.observe(element, { box: 'device-pixel-content-box' });
    } catch {
      // Engines without device-pixel boxes (WebKit) reject the option.
      observer.observe(element);
    }
    return () => observer.disconnect();
  }, [id]);
  return <canvas ref={canvas} data-testid="chart" data-chart={id} style={{ ...fill, display: 'block' }} />;
}
