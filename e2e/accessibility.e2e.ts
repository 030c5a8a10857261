import type { CDPSession, Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { useBrowserSuite } from './harness/suite';
import { colourDistance, dimmed, openScreen, pixel, waitClosed, waitOpen } from './settingsPage';

// The interface for the keyboard and assistive technology: the settings sheet as a modal
// dialog reached by Space, every control reached by Tab with a name that says what it does
// (as the browser's accessibility tree gives it), and the lock message announced.

let page: Page;
let cdp: CDPSession;
const suite = useBrowserSuite(() => page);
beforeEach(async () => {
  page = await openScreen(suite.browser, suite.server.origin);
  cdp = await page.context().newCDPSession(page);
});

interface AxProperty { name: string; value: { value?: unknown } }
interface AxNode { ignored: boolean; role?: { value?: string }; name?: { value?: string }; properties?: AxProperty[] }

/** Role and name of the focused element, from the browser's accessibility tree. */
async function focused(): Promise<string> {
  const { result } = await cdp.send('Runtime.evaluate', { expression: 'document.activeElement' });
  const { nodes } = (await cdp.send('Accessibility.getPartialAXTree', { objectId: result.objectId, fetchRelatives: false })) as { nodes: AxNode[] };
  const node = nodes[0]!;
  return `${node.role?.value} "${node.name?.value}"`;
}

/** The accessibility tree's own value of a property of the focused element. */
async function focusedProperty(name: string): Promise<unknown> {
  const { result } = await cdp.send('Runtime.evaluate', { expression: 'document.activeElement' });
  const { nodes } = (await cdp.send('Accessibility.getPartialAXTree', { objectId: result.objectId, fetchRelatives: false })) as { nodes: AxNode[] };
  return nodes[0]!.properties?.find((p) => p.name === name)?.value.value;
}

/** The value text of the focused element (the tree of this Chromium leaves it out). */
const valueText = () => page.evaluate(() => document.activeElement?.getAttribute('aria-valuetext'));

/** Names of every node of the accessibility tree that assistive technology is given. */
async function exposedNames(): Promise<string[]> {
  const { nodes } = (await cdp.send('Accessibility.getFullAXTree')) as { nodes: AxNode[] };
  return nodes.filter((n) => !n.ignored && n.name?.value).map((n) => n.name!.value!);
}

const focusInSheet = () => page.evaluate(() => document.querySelector('[data-testid="sheet"]')!.contains(document.activeElement));
const focusRing = () => page.evaluate(() => {
  const style = getComputedStyle(document.activeElement!);
  return `${style.outlineStyle} ${style.outlineColor}`;
});

const swatches = (setting: string) => ['green', 'blue', 'black', 'grey', 'white'].map((c) => `button "${setting}: ${c}"`);
const tabOrder = [
  'button "Close options"',
  'switch "Scroll vertically"',
  'switch "Scroll horizontally"',
  ...swatches('Background'),
  'button "Custom background colour…"',
  'slider "Key brightness"',
  ...['checkerboard', 'grid', 'ST map'].map((p) => `button "Test plate: ${p}"`),
  ...swatches('Marker colour'),
  'button "Custom marker colour…"',
  ...['plus', 'cross', 'dot', 'square tracking mark', 'round tracking mark', 'AprilTag'].map((t) => `button "Marker type: ${t}"`),
  'slider "Marker size"',
  ...['four corners', 'four corners and centre', 'four inner points', 'corners, centre and inner square', 'five by five grid', 'no markers'].map(
    (l) => `button "Layout: ${l}"`,
  ),
  'switch "Marker inset"',
  'button "Measure the screen"',
  'button "Save PNG"',
  'button "Reset to defaults"',
];

describe('the settings sheet from the keyboard', () => {
  it('is a modal dialog whose controls Tab reaches in order, by name, with the focus ring; nothing under it is reached', async () => {
    await page.keyboard.press('Space');
    await waitOpen(page);
    expect(await focused()).toBe('dialog "Options"');
    expect(await page.getByTestId('sheet').getAttribute('aria-modal')).toBe('true');
    // The on-screen buttons and the screen beneath are out of the tree while it is open.
    const names = await exposedNames();
    for (const name of ['Settings', 'Help', 'Enter fullscreen']) expect(names).not.toContain(name);

    const seen: string[] = [];
    for (let i = 0; i < tabOrder.length; i++) {
      await page.keyboard.press('Tab');
      seen.push(await focused());
      expect(await focusInSheet()).toBe(true);
      expect(await focusRing()).toBe('solid rgb(172, 235, 30)');
    }
    expect(seen).toEqual(tabOrder);
    // Past the last control the focus wraps round to the first, and back.
    await page.keyboard.press('Tab');
    expect(await focused()).toBe(tabOrder[0]);
    await page.keyboard.press('Shift+Tab');
    expect(await focused()).toBe(tabOrder[tabOrder.length - 1]);
  });

  it('tells the state of the switches and the slider', async () => {
    await page.keyboard.press('Space');
    await waitOpen(page);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    expect(await focusedProperty('checked')).toBe('false');
    await page.keyboard.press('Enter');
    expect(await focusedProperty('checked')).toBe('true');
    await page.keyboard.press('Enter');
    expect(await focusedProperty('checked')).toBe('false');

    await page.getByRole('slider', { name: 'Marker size' }).focus();
    const slider = page.getByRole('slider', { name: 'Marker size' });
    expect([await slider.getAttribute('aria-valuemin'), await slider.getAttribute('aria-valuemax')]).toEqual(['10', '100']);
    expect(await valueText()).toBe('50 px');
    await page.keyboard.press('ArrowRight');
    expect(await slider.getAttribute('aria-valuenow')).toBe('50.9');
    expect(await valueText()).toBe('51 px');
  });

  it('sets a custom colour by arrow keys alone and closes by the close button, giving the focus back', async () => {
    await page.keyboard.press('Space');
    await waitOpen(page);
    const customAt = tabOrder.indexOf('button "Custom background colour…"');
    for (let i = 0; i <= customAt; i++) await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    // The picker starts at white: full saturation turns it red, a third of a turn green.
    await expect.poll(focused).toBe('slider "Hue and saturation"');
    expect(await valueText()).toBe('hue 0°, saturation 0%');
    await page.keyboard.press('End');
    for (let i = 0; i < 60; i++) await page.keyboard.press('ArrowRight');
    expect(await valueText()).toBe('hue 120°, saturation 100%');
    await page.keyboard.press('Tab');
    expect(await focused()).toBe('slider "Brightness"');
    await page.keyboard.press('PageDown');
    await page.keyboard.press('PageDown');
    expect(await valueText()).toBe('60%');
    // Each step is applied at once: the screen beneath is already that green.
    await expect.poll(async () => colourDistance(await pixel(page, 100, 300), dimmed('#009900'))).toBeLessThanOrEqual(2);

    await page.keyboard.press('Tab');
    expect(await focused()).toBe('textbox "Hex colour"');
    await page.keyboard.press('Tab');
    expect(await focused()).toBe('button "Select Color"');
    await page.keyboard.press('Enter');
    await expect.poll(focused).toBe('button "Custom background colour…"');
    for (let i = 0; i < customAt; i++) await page.keyboard.press('Shift+Tab');
    expect(await focused()).toBe('button "Close options"');
    await page.keyboard.press('Enter');
    await waitClosed(page);
    expect(await page.evaluate(() => document.activeElement === document.body)).toBe(true);
    expect(colourDistance(await pixel(page, 100, 300), '#009900')).toBeLessThanOrEqual(2);
  });

  it('gives the focus back to the on-screen button that opened it', async () => {
    await page.getByTestId('control-settings').focus();
    await page.keyboard.press('Enter');
    await waitOpen(page);
    expect(await focusInSheet()).toBe(true);
    await page.keyboard.press('Escape');
    await waitClosed(page);
    expect(await focused()).toBe('button "Settings"');
  });
});

describe('the lock message', () => {
  it('is announced through a polite live region that is there, empty, before the first message', async () => {
    const region = page.getByRole('status');
    expect(await region.getAttribute('aria-live')).toBe('polite');
    expect(await region.textContent()).toBe('');
    await page.keyboard.press('ControlLeft');
    await expect.poll(() => region.textContent()).toBe('Screen Locked');
    await page.keyboard.press('ControlLeft');
    await expect.poll(() => region.textContent()).toBe('Screen Unlocked');
    // The region stays when the box has gone, ready for the next message.
    await expect.poll(() => region.textContent(), { timeout: 5000 }).toBe('');
    expect(await region.count()).toBe(1);
  });
});
