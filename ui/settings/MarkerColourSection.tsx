import { setQuilloraState, useQuilloraState } from '../state';
import { Section } from './Section';
import { ColourText, SwatchRow } from './SwatchRow';

/** The markers' colour: one of the row or the picker's (`onCustom`). */
export function MarkerColourSection({ onCustom }: { onCustom: () => void }) {
  const { iconColor } = useQuilloraState();
  return (
    <Section title="Marker Color" gapBelow aside={<ColourText colour={iconColor} testId="marker-hex" />}>
      <SwatchRow name="marker" onColor={(c) => setQuilloraState({ iconColor: c })} onCustom={onCustom} />
    </Section>
  );
}
