import { useState } from 'preact/hooks';
import { Pressable } from '../kit/Pressable';
import { plateOf } from '../plate/plateRecord';
import { bytesOfBase64, pngBase64Of } from '../record/png';
import { plateFileName, plateFileStem, sha256Hex } from '../record/plateFile';
import { modalTitle, textButton } from './styles';
import { darkColors, hostBridgeGlobal, inProgramWindow, quilloraState } from '../state';

/** The plate exactly as the screen shows it, one pixel per device pixel; null when it has no single picture. */
export type ShownStill = () => Promise<HTMLCanvasElement | null>;

type HostScope = { [hostBridgeGlobal]?: { invoke(window: string, operation: string, args: object): Promise<unknown> } };

const text = { fontSize: '14px', color: darkColors.text };

/** Hands the browser a file to download, as a link the user clicked would. */
function download(bytes: Uint8Array<ArrayBuffer>, name: string): void {
  const address = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
  const link = document.createElement('a');
  link.href = address;
  link.download = name;
  link.click();
  // The download has taken the bytes by the next turn; the address is no longer needed.
  setTimeout(() => URL.revokeObjectURL(address), 0);
}

/**
 * Saves the plate exactly as shown, as a PNG: the program writes it into its pictures folder
 * and says where; a browser downloads it.
 */
async function savePlate(shownStill: ShownStill): Promise<string> {
  const still = await shownStill();
  if (still === null) throw new Error('a scrolling plate has no single picture');
  const png = pngBase64Of(still);
  if (png === null) throw new Error('the picture could not be encoded');
  const stem = plateFileStem(plateOf(quilloraState.snapshot()));
  const bridge = (globalThis as HostScope)[hostBridgeGlobal];
  // A joined device's bridge is its hub's socket: a device downloads like a browser.
  if (bridge && inProgramWindow()) {
    const saved = (await bridge.invoke('main', 'savePlate', { png, stem })) as { path?: unknown } | null;
    if (typeof saved?.path !== 'string') throw new Error('the program gave no file');
    return `Saved ${saved.path}`;
  }
  const bytes = bytesOfBase64(png);
  const name = plateFileName(stem, await sha256Hex(bytes));
  download(bytes, name);
  return `Downloaded ${name}`;
}

/** The sheet's "Save PNG" button and what became of the last save. */
export function SavePlateSection({ shownStill }: { shownStill: ShownStill }) {
  const [outcome, setOutcome] = useState<{ text: string; failed: boolean } | null>(null);
  const [saving, setSaving] = useState(false);
  const press = () => {
    if (saving) return;
    setSaving(true);
    savePlate(shownStill)
      .then((done) => setOutcome({ text: done, failed: false }))
      .catch((error: unknown) =>
        setOutcome({ text: `Not saved: ${error instanceof Error ? error.message : String(error)}`, failed: true }),
      )
      .finally(() => setSaving(false));
  };
  return (
    <div style={{ marginBottom: '10px' }}>
      <div style={modalTitle}>Picture</div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: '8px', padding: '0 20px 10px' }}>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: '16px' }}>
        <span style={text}>The plate as shown, as a picture</span>
        <Pressable
          dim
          label="Save PNG"
          testId="save-png"
          onPress={press}
          style={textButton}
        >
          Save PNG
        </Pressable>
      </div>
      {outcome && (
        <div data-testid="save-png-outcome" role="status" style={{ ...text, color: outcome.failed ? darkColors.accent : darkColors.text, userSelect: 'text', overflowWrap: 'anywhere' }}>
          {outcome.text}
        </div>
      )}
      </div>
    </div>
  );
}
