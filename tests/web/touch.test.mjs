// On a touch screen the page draws keys: gyfedit's function keys and a field
// that brings up the screen keyboard, all through the host's key table.
// Firefox driven through BiDi emulates no touch screen: there the keys are
// off until the Touch keys item of the menu turns them on, and are clicked.
import assert from 'node:assert/strict';
import { browserTest, chooseMenuItem, folderFile, openProgram, serveAndLaunch, shown, sleep, waitFor } from './support.mjs';

browserTest('gyfedit on a phone: typing in the screen keyboard field, F2 and Enter from the drawn keys', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind, {},
    { viewport: { width: 900, height: 420 }, deviceScaleFactor: 2.625, hasTouch: true, isMobile: true });
  const page = await openProgram(browser, `${server.url}/gyfedit.html`);
  const touch = kind === 'chromium';
  const field = '#touch .touch-typing';
  assert.equal(await shown(page, field), touch, 'the touch keys show on a touch screen, and only there');
  if (!touch) {
    await chooseMenuItem(page, 'touch-toggle');
    assert.ok(await shown(page, field), 'the menu turns the touch keys on');
  }
  const tap = (selector) => (touch ? page.tap(selector) : page.click(selector));
  await tap(field);
  await page.keyboard.type(' ', { delay: 30 });  // closes the about box
  await sleep(200);
  await page.keyboard.type('Hi', { delay: 30 });
  await sleep(200);
  await tap('#touch [data-code="F2"]');
  await sleep(200);
  await tap(field);
  await page.keyboard.type('touch', { delay: 30 });
  await tap('#touch [data-code="Enter"]');
  await waitFor(page, () => pcWeb.files.exists('touch.gyf'), undefined, 5000);
  const bytes = await folderFile(page, 'touch.gyf');
  assert.deepEqual([bytes[0], bytes[2]], ['H'.charCodeAt(0), 'i'.charCodeAt(0)]);
  assert.deepEqual(page.problems, []);
});
