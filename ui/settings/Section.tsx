import type { ComponentChildren } from 'preact';
import { modalTitle } from './styles';

/** One section of the options: its title (with anything said beside it) above its controls. */
export function Section({ title, gapBelow, aside, children }: { title: string; gapBelow: boolean; aside?: ComponentChildren; children: ComponentChildren }) {
  return (
    <div style={{ marginBottom: gapBelow ? '10px' : 0 }}>
      <div style={{ display: 'flex', alignItems: 'baseline', gap: '12px' }}>
        <div style={modalTitle}>{title}</div>
        {aside}
      </div>
      {children}
    </div>
  );
}
