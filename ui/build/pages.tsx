import { renderToString } from 'preact-render-to-string';
import { App, type RouteName } from '../app/routes';
import { ControlPage } from '../controlPage/ControlPage';
import { focusRingCss } from '../kit/focusRing';
import { iconFontCss, iconFontUrl } from '../kit/Icon';
import { infoTextCss } from '../screen/InfoText';
import { colors } from '../state/palettes';

export { iconFontUrl };
export { startGateCss, startGateScript } from '../state/startGate';

/** The key green: the web app's background and theme colour. */
export const keyGreen: string = colors.green;

/** Style rules every page carries before any script runs: the toolkit's reset, the focus ring and the icon font. */
export const toolkitCss =
  'html{-webkit-text-size-adjust:100%;-webkit-tap-highlight-color:rgba(0,0,0,0)}body{margin:0}' +
  focusRingCss +
  iconFontCss +
  infoTextCss;

/** The markup of one route in the default state, as the script would render it. */
export function renderRoute(route: RouteName): string {
  return renderToString(<App route={route} />);
}


/** The control page before its script knows the key. */
export function renderControl(): string {
  return renderToString(<ControlPage />);
}
