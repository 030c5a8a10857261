import { clientGeometry, findWindow, programPath, toolIn, waitFor, type Geometry } from './program';
import { sheetRestsOpen } from '../../harness/sheetAtRest';
import { startSession, type DriverSession, type SessionOptions } from './webdriver';

/** Polls the page until `probe` holds. */
export async function until(probe: () => Promise<boolean>, what: string, timeoutMs = 10_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await probe())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

/**
 * True once the page's script has taken the screen over, its key listener with it. The
 * pre-rendered markup already shows the hint and the markers, so they say nothing; the
 * screen's effects run together, and the scrollbar style is the one that shows in the page.
 */
export const takesKeys = `document.getElementById('quillora-hidden-scrollbars') !== null`;

/** Waits until the page takes keys (see `takesKeys`). */
export function untilTakesKeys(session: DriverSession): Promise<void> {
  return until(() => session.execute<boolean>(`return ${takesKeys};`), 'the page to take keys', 20_000);
}

/** Waits until the settings sheet rests open (see `sheetRestsOpen`), or is gone. */
export function untilSheet(session: DriverSession, open: boolean): Promise<void> {
  return until(
    () => session.execute<boolean>(`return ${open ? sheetRestsOpen : `document.querySelector('[data-testid="sheet"]') === null`};`),
    open ? 'the sheet to rest open' : 'the sheet to close',
  );
}

/** The native scroll's trace lines on the program's stderr so far. */
export const scrollLines = (session: DriverSession): string[] => session.stderrLines().filter((line) => line.startsWith('scroll: '));

/** Waits for the native scroll's next line beyond the `seen` ones that starts with `what`; its offset. */
export async function nextScrollLine(session: DriverSession, what: string, seen: number): Promise<number> {
  let found: string | undefined;
  await until(async () => {
    found = scrollLines(session).slice(seen).find((line) => line.startsWith(`scroll: ${what} at `));
    return found !== undefined;
  }, `"scroll: ${what}"`, 30_000);
  return Number(found!.split(' at ')[1]);
}

export interface ProgramScreen {
  session: DriverSession;
  /** The client area of the program's window once the page fills the maximized window. */
  geometry: Geometry;
}

/**
 * Starts the program under WebDriver, brings its window to the front and waits until the
 * screen fills the maximized window with its icon font loaded, so pixels can be grabbed
 * from the X screen.
 */
export async function openProgramScreen(options: SessionOptions = {}): Promise<ProgramScreen> {
  const session = await startSession(programPath, options);
  // The display the program was started on (another than the test display for a scaled one).
  const env = options.env ?? process.env;
  try {
    const id = await waitFor(() => findWindow('Quillora', env), 'the window "Quillora"');
    toolIn(env, 'xdotool', ['windowactivate', '--sync', id]);
    let geometry = clientGeometry(id, env);
    await until(async () => {
      geometry = clientGeometry(id, env);
      return session.execute<boolean>(
        `return ${takesKeys} && innerHeight * devicePixelRatio === ${geometry.height} && innerWidth * devicePixelRatio === ${geometry.width}
           && document.fonts.status === 'loaded' && document.fonts.check('50px Ionicons')`,
      );
    }, 'the screen with its font in the maximized window');
    // One more frame or two for the glyphs to reach the screen.
    await new Promise((done) => setTimeout(done, 300));
    return { session, geometry };
  } catch (error) {
    await session.close();
    throw error;
  }
}

/** A marker's box on the screen, what the page says it draws there, and its drawn picture if any. */
export interface Marker {
  x: number;
  y: number;
  side: number;
  glyph: string;
  picture: string | null;
}

/** The markers of the page, placed on the X screen. */
export async function markers(session: DriverSession, g: Geometry): Promise<Marker[]> {
  const boxes = await session.execute<Marker[]>(
    `return [...document.querySelectorAll('[data-marker]')].map((e) => {
       const r = e.getBoundingClientRect();
       const img = e.querySelector('img');
       return { x: r.left, y: r.top, side: r.width, glyph: e.dataset.glyph, picture: img ? img.src : null };
     });`,
  );
  return boxes.map((box) => ({ ...box, x: Math.round(g.x + box.x), y: Math.round(g.y + box.y) }));
}
