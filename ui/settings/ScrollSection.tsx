import { Icon } from '../kit/Icon';
import { Switch } from '../kit/Switch';
import { scrollFields, scrollOf } from '../plate/plateRecord';
import { darkColors, setQuilloraState, useQuilloraState } from '../state';
import { scrollSwitchNames } from './controlNames';
import { Section } from './Section';
import { touch } from './styles';

function SwitchHalf({ glyphs, label, name, value, onChange }: { glyphs: [string, string]; label: string; name: string; value: boolean; onChange: (v: boolean) => void }) {
  const accent = darkColors.accent;
  return (
    <div style={{ minWidth: '180px', flex: touch ? '1 1 180px' : undefined, display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: '16px' }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: '6px' }}>
        <Icon name={glyphs[0]} size={18} color={accent} />
        <Icon name={glyphs[1]} size={18} color={accent} />
        <span style={{ fontSize: '14px', fontWeight: 600, color: accent, marginLeft: '4px' }}>{label}</span>
      </div>
      <Switch value={value} onValueChange={onChange} label={name} testId={`switch-${label.toLowerCase()}`} touch={touch} />
    </div>
  );
}

/** Endless scrolling, vertical or horizontal: turning one on turns the other off. */
export function ScrollSection() {
  const scroll = scrollOf(useQuilloraState());
  return (
    <Section title="Infinite Scroll" gapBelow>
      <div style={{ display: 'flex', flexWrap: touch ? 'wrap' : 'nowrap', alignItems: 'center', justifyContent: 'flex-start', gap: '0 30px', padding: '10px 20px' }}>
        <SwitchHalf
          glyphs={['arrow-up', 'arrow-down']}
          label="Vertical"
          name={scrollSwitchNames.vertical}
          value={scroll === 'vertical'}
          onChange={(on) => setQuilloraState(scrollFields(on ? 'vertical' : 'none'))}
        />
        <SwitchHalf
          glyphs={['arrow-back', 'arrow-forward']}
          label="Horizontal"
          name={scrollSwitchNames.horizontal}
          value={scroll === 'horizontal'}
          onChange={(on) => setQuilloraState(scrollFields(on ? 'horizontal' : 'none'))}
        />
      </div>
    </Section>
  );
}
