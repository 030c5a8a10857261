import { shownKeyColour, useQuilloraState } from '../state';
import { fill } from './styles';

/** The chroma fill beneath the markers, dimmed by the key brightness. */
export function PatternRenderer() {
  const { backgroundColor, keyBrightness } = useQuilloraState();
  return <div data-testid="background" style={{ ...fill, backgroundColor: shownKeyColour(backgroundColor, keyBrightness) }} />;
}
