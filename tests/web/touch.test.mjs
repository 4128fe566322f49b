// On a touch screen the page draws keys: gyfedit's function keys and a field
// that brings up the screen keyboard, all through the host's key table.
import test from 'node:test';
import assert from 'node:assert/strict';
import { folderFile, openProgram, serveAndLaunch, sleep } from './support.mjs';

test('gyfedit on a phone: typing in the screen keyboard field, F2 and Enter from the drawn keys', async (t) => {
  const { server, browser } = await serveAndLaunch(t, {},
    { viewport: { width: 900, height: 420 }, deviceScaleFactor: 2.625, hasTouch: true, isMobile: true });
  const page = await openProgram(browser.context, `${server.url}/gyfedit.html`);
  assert.ok(await page.isVisible('#touch .touch-typing'), 'the touch keys show on a touch screen');

  const field = page.locator('#touch .touch-typing');
  await field.tap();
  await page.keyboard.type(' ', { delay: 30 });  // closes the about box
  await sleep(200);
  await page.keyboard.type('Hi', { delay: 30 });
  await sleep(200);
  await page.locator('#touch [data-code="F2"]').tap();
  await sleep(200);
  await field.tap();
  await page.keyboard.type('touch', { delay: 30 });
  await page.locator('#touch [data-code="Enter"]').tap();
  await page.waitForFunction(() => pcWeb.files.exists('touch.gyf'), null, { timeout: 5000 });
  const bytes = await folderFile(page, 'touch.gyf');
  assert.deepEqual([bytes[0], bytes[2]], ['H'.charCodeAt(0), 'i'.charCodeAt(0)]);
  assert.deepEqual(page.problems, []);
});
