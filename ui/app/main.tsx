import { hydrate, render } from 'preact';
import { App, routeFor } from './routes';

const root = document.getElementById('root');
if (root) {
  const route = routeFor(location.pathname);
  const page = <App route={route} />;
  // The host answers unknown addresses with the start page, whose markup belongs to another
  // route; only markup rendered for this very route is taken over.
  if (window.__QUILLORA_HYDRATE__ === true && root.dataset.route === route) {
    hydrate(page, root);
  } else {
    root.textContent = '';
    render(page, root);
  }
}
