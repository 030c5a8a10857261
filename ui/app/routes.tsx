import NotFound from './+not-found';
import { RootLayout } from './_layout';
import Sitemap from './_sitemap';
import Index from './index';

export type RouteName = 'index' | '+not-found' | '_sitemap';

const screens = { index: Index, '+not-found': NotFound, _sitemap: Sitemap } as const;

/**
 * The route an address path names. The pages sit together in the site's top folder, which
 * may itself lie anywhere on the server ("/", "/quillora/"), so only the last segment
 * counts: "", "index" and "index.html" are the main screen.
 */
export function routeFor(pathname: string): RouteName {
  const name = pathname.slice(pathname.lastIndexOf('/') + 1).replace(/\.html$/, '');
  if (name === '' || name === 'index') return 'index';
  if (name === '_sitemap') return '_sitemap';
  return '+not-found';
}

/** A page: the root layout around the screen of one route. */
export function App({ route }: { route: RouteName }) {
  const Screen = screens[route];
  return (
    <RootLayout>
      <Screen />
    </RootLayout>
  );
}
