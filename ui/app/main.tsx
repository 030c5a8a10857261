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
  // default screen, and taking it over keeps its look: any other screen (another plate, or
  // locked) is rendered afresh.
  if (window.__QUILLORA_HYDRATE__ === true && root.dataset.route === route && !differsFromDefaults) {
    hydrate(page, root);
  } else {
    root.textContent = '';
    render(page, root);
  }
  openStartGate();
}

registerOfflineWorker();
