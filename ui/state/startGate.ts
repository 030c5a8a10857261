import { plateStorageKey } from './persistence';
import { startRecordGlobal } from './startup';

/** Class on the root element that keeps the pre-rendered default screen hidden. */
export const startGateClass = 'quillora-start';

export const startGateCss = `.${startGateClass} #root{visibility:hidden}`;

/**
 * Runs in the page's head before the body is parsed. When the start may show a screen other
 * than the pre-rendered default one (the host's start record asks for a plate or the lock, or
 * a plate is remembered), that markup stays hidden until the script has rendered the real
 * screen, so the default plate never flashes; the window meanwhile shows the host's
 * pre-painted background.
 */
export const startGateScript =
  `(()=>{const r=window.${startRecordGlobal};let gate=false;` +
  "if(r!==null&&typeof r==='object')gate=r.locked===true||(r.plate!==null&&typeof r.plate==='object');" +
  `try{gate=gate||localStorage.getItem(${JSON.stringify(plateStorageKey)})!==null}catch{}` +
  `if(gate)document.documentElement.classList.add('${startGateClass}')})()`;
