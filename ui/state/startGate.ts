import { hexColourSyntax } from '../plate/keyColour';
import { defaultPlate } from '../plate/plateRecord';
import { plateStorageKey } from './persistence';
import { startRecordGlobal } from './startup';

/** Class on the root element while the pre-rendered default screen is covered. */
const gateClass = 'quillora-start';
/** Colour of the cover: the start record's key colour (as the host painted the window), else the key green. */
const gateColour = '--quillora-start';

/**
 * The cover is a layer over the pre-rendered markup rather than hiding it: the web engine
 * paints nothing until a layout shows something, and a page that starts hidden is then not
 * painted again until some input arrives.
 */
export const startGateCss =
  `.${gateClass} #root::after{content:"";position:fixed;inset:0;z-index:2147483647;` +
  `background:var(${gateColour},${defaultPlate.backgroundColor})}`;

/**
 * Runs in the page's head before the body is parsed. When the start may show a screen other
 * than the pre-rendered default one (the host's start record asks for a plate or the lock, or
 * a plate is remembered), that markup stays covered in the plate's background until the
 * script has rendered the real screen, so the default plate never flashes.
 */
export const startGateScript =
  `(()=>{const r=window.${startRecordGlobal};let gate=false;const root=document.documentElement;` +
  "if(r!==null&&typeof r==='object'){gate=r.locked===true||(r.plate!==null&&typeof r.plate==='object');" +
  "const c=gate?r.keyColour:null;" +
  `if(typeof c==='string'&&${String(hexColourSyntax)}.test(c))root.style.setProperty('${gateColour}',c)}` +
  `try{gate=gate||localStorage.getItem(${JSON.stringify(plateStorageKey)})!==null}catch{}` +
  `if(gate)root.classList.add('${gateClass}')})()`;

/** Uncovers the page once the real screen is rendered. */
export function openStartGate(root: HTMLElement = document.documentElement): void {
  root.classList.remove(gateClass);
  root.style.removeProperty(gateColour);
}
