import { Pressable } from '../kit/Pressable';
import { defaultPlate, plateOf } from '../plate/plateRecord';
import { setQuilloraState } from '../state';
import type { Settable } from '../state/observable';
import { textButton } from './styles';

/** "Reset to defaults": the default plate, and the size slider back at the default size. */
export function ResetSection({ sizeSlider }: { sizeSlider: Settable<number> }) {
  return (
    <div style={{ display: 'flex', justifyContent: 'center', padding: '20px 0 10px' }}>
      <Pressable
        dim
        label="Reset to defaults"
        testId="reset-defaults"
        onPress={() => {
          sizeSlider.set(defaultPlate.iconSize);
          setQuilloraState({ ...plateOf(defaultPlate) });
        }}
        style={{ ...textButton, padding: '10px 20px' }}
      >
        Reset to defaults
      </Pressable>
    </div>
  );
}
