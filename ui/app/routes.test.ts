import { expect, it } from 'vitest';
import { routeFor } from './routes';

it.each([
  ['/', 'index'],
  ['/index', 'index'],
  ['/index.html', 'index'],
  ['/quillora/', 'index'],
  ['/quillora/index.html', 'index'],
  ['/_sitemap', '_sitemap'],
  ['/quillora/_sitemap.html', '_sitemap'],
  ['/+not-found', '+not-found'],
  ['/settings', '+not-found'],
  ['/quillora/settings', '+not-found'],
])('%s is the %s route', (path, route) => {
  expect(routeFor(path)).toBe(route);
});
