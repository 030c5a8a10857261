import { MainScreen } from '../screen/MainScreen';

/** The start page: the main screen. */
export default function Index() {
  return <MainScreen />;
}
