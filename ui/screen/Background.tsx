import { useQuilloraState } from '../state';
import { fill } from './styles';

/** The chroma fill beneath the markers. */
export function PatternRenderer() {
  const { backgroundColor } = useQuilloraState();
  return <div data-testid="background" style={{ ...fill, backgroundColor }} />;
}
