import { hydrate, render } from 'preact';
import { isDevicePage, quilloraState, startPlate, startsLocked } from '../state';
import { openStartGate } from '../state/startGate';
import { registerOfflineWorker } from './offline';
import { App, routeFor } from './routes';

const root = document.getElementById('root');
if (root) {
  const differsFromDefaults = startPlate(quilloraState, window) || startsLocked(window);
  const route = routeFor(location.pathname);
  const page = <App route={route} />;
  // The host answers unknown addresses with the start page, whose markup belongs to another
  // route; only markup rendered for this very route is taken over. The markup shows the
  // default screen at one device pixel per pixel, and taking it over keeps its look: any
  // other screen (another plate, locked, or at another ratio, where the markers sit on other
  // device pixels) is rendered afresh.
  const sameRatio = (window.devicePixelRatio || 1) === 1;
  if (isDevicePage) {
    // A joined device's page: its code is loaded only there. Without it the plate still shows.
    import('../device/devicePage')
      .then(({ startDevicePage }) => startDevicePage(root, page))
      .catch((error: unknown) => {
        console.error('quillora: the device page could not start:', error);
        root.textContent = '';
        render(page, root);
      })
      .finally(openStartGate);
  } else if (window.__QUILLORA_HYDRATE__ === true && root.dataset.route === route && !differsFromDefaults && sameRatio) {
    hydrate(page, root);
  } else {
    root.textContent = '';
    render(page, root);
  }
  if (!isDevicePage) openStartGate();
}

registerOfflineWorker();
