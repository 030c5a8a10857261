import { hydrate, render } from 'preact';
import { quilloraState, startPlate, startsLocked } from '../state';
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
  if (window.__QUILLORA_HYDRATE__ === true && root.dataset.route === route && !differsFromDefaults && sameRatio) {
    hydrate(page, root);
  } else {
    root.textContent = '';
    render(page, root);
  }
  openStartGate();
}

registerOfflineWorker();
