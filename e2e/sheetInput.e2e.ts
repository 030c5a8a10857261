import type { Page } from 'playwright-core';
import { beforeEach, describe, expect, it } from 'vitest';
import { openPage } from './harness/browser';
import { useServedFixture } from './harness/fixture';
import { useBrowserSuite } from './harness/suite';
import { centreOf, mousePath, openSheet, sheetTop, waitClosed, waitOpen } from './settingsPage';

// Input that lands on the open sheet stays there. A press on a control that turns into a
// drag of the sheet must not press the control (the screen would change although the user
// only moved the sheet), and no gesture of the screen beneath starts on the sheet.

let page: Page;
const suite = useBrowserSuite(() => page);
const server = useServedFixture('e2e/fixtures/screen.tsx');

// A window tall enough that the whole option list shows without scrolling.
const size = { width: 1920, height: 1800 };
beforeEach(async () => {
  page = await openPage(suite.browser, `${server.origin}/`, size);
  await openSheet(page);
});

/**
 * The settings the store changed, leaving out the still that a closing sheet leaves and the
 * view's size, which the screen reports and no control writes.
 */
const settingChanges = () =>
  page.evaluate(() =>
    window.storeChanges.filter((c) => !(c.field === 'cachedStill' && c.value !== null) && c.field !== 'view').map((c) => c.field),
  );

/**
 * A drag of the content by the mouse, starting on a control: to each offset below it in turn,
 * in four moves, then release. The events carry their own times: a release velocity measured
 * from a busy machine's uneven event times could send the sheet anywhere.
 */
async function dragFrom(testId: string, offsets: number[]): Promise<void> {
  const at = await centreOf(page, testId);
  const points = [at];
  let y = at.y;
  for (const dy of offsets) {
    const from = y;
    for (let i = 1; i <= 4; i++) points.push({ x: at.x, y: from + ((at.y + dy - from) * i) / 4 });
    y = at.y + dy;
  }
  await mousePath(page, points);
}

const open = size.height / 2;

describe('a press that becomes a drag of the sheet', () => {
  it.each([
    ['a colour swatch', 'background-#0047bb', 'backgroundColor'],
    ['a marker-type button', 'type-close', 'iconName'],
    ['a layout tile', 'tile-pattern3', 'markersPattern'],
    ['a switch', 'switch-vertical', 'infiniteScroll'],
  ])('on %s writes nothing, dragged down and back or down to close; a plain click still works', async (_, testId, field) => {
    await dragFrom(testId, [40, 0]);
    await page.waitForTimeout(400);
    expect(await sheetTop(page)).toBe(open);

    await dragFrom(testId, [2, 600]);
    await waitClosed(page);
    // Give a wrongly delivered click time to reach the store.
    await page.waitForTimeout(150);
    expect(await settingChanges()).toEqual([]);

    await openSheet(page);
    await page.getByTestId(testId).click();
    await expect.poll(settingChanges).toContain(field);
  });

  it('does not press by touch either', async () => {
    const at = await centreOf(page, 'background-#0047bb');
    const cdp = await page.context().newCDPSession(page);
    const touch = (type: 'touchStart' | 'touchMove' | 'touchEnd', dy: number) =>
      cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x: at.x, y: at.y + dy, id: 1 }] });
    await touch('touchStart', 0);
    for (const dy of [3, 6, 3, 0]) await touch('touchMove', dy);
    await touch('touchEnd', 0);
    await page.waitForTimeout(400);
    await waitOpen(page);
    expect(await settingChanges()).toEqual([]);
  });
});

describe('touches on the open sheet', () => {
  it('never reach the three-finger touch of the screen beneath, on the sheet or on its backdrop', async () => {
    const cdp = await page.context().newCDPSession(page);
    for (const y of [1400, 300]) {
      const fingers = [1, 2, 3].map((id) => ({ x: 700 + 150 * id, y, id }));
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await page.waitForTimeout(200);
      // Locking would have removed the on-screen buttons.
      expect(await page.getByTestId('control-help').count()).toBe(1);
    }
  });
});
