import type { ComponentChildren } from 'preact';

/** The root of every page: one box that fills the window and hosts the current screen. */
export function RootLayout({ children }: { children: ComponentChildren }) {
  return <div style={{ position: 'relative', flex: 1, overflow: 'hidden' }}>{children}</div>;
}
