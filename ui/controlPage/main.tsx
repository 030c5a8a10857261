import { render } from 'preact';
import { StartedControlPage } from './ControlPage';

// The pre-rendered markup is the page before the key is known; the script draws it afresh
// with the key this browser kept.
const root = document.getElementById('root');
if (root) {
  root.textContent = '';
  render(<StartedControlPage />, root);
}
