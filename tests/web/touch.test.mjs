// On a touch screen the page draws keys: gyfedit's function keys and a field
// that brings up the screen keyboard, all through the host's key table; the
// menu's speed item skips drox's title sweep, so a match starts within a
// minute of opening the page.
// Firefox driven through BiDi emulates no touch screen: there the keys are
// off until the Touch keys item of the menu turns them on, and are clicked.
import assert from 'node:assert/strict';
import {
  browserTest, chooseMenuItem, eventually, folderFile, openProgram, serveAndLaunch, shown, sleep, textOf, waitFor,
} from './support.mjs';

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

// The whole way a phone user takes, timed by the moments the page stamps
// (its first frame, and when each frame was drawn, on the page's clock from
// the navigation): the menu's speed, the title's sweep over at once, Space,
// the match. At 1x the sweep alone is 405 s.
browserTest('drox on a phone: the menu\'s speed skips the title\'s sweep and Space starts a match within a minute', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind, {},
    { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  const page = await openProgram(browser, `${server.url}/drox.html`);
  await page.evaluate(() => { pcWeb.watchFrames = true; });
  const touch = kind === 'chromium';
  if (!touch) await chooseMenuItem(page, 'touch-toggle');
  const tap = (selector) => (touch ? page.tap(selector) : page.click(selector));
  // The speed is the menu's (folded on a phone): the host says what it took.
  await tap('#menu-button');
  assert.ok(await shown(page, '#speed-choice'));
  await page.select('#speed-choice', 'max');
  await waitFor(page, () => document.getElementById('speed').textContent === 'speed no waiting', undefined, 5000);
  assert.ok(!await shown(page, '#speed-choice'), 'choosing closes the menu');

  // The sweep's "Loading..." holds still and drops keys; then the title's
  // ball bounces until a key, and the match's arena holds still until the
  // players move.
  const still = () => page.evaluate(async () => {
    const a = new Uint32Array((await pcWeb.picture()).data.buffer);
    await new Promise((ok) => setTimeout(ok, 300));
    const b = new Uint32Array((await pcWeb.picture()).data.buffer);
    return a.length === b.length && a.every((x, i) => x === b[i]);
  });
  assert.ok(await eventually(async () => !await still(), undefined, 0), 'the title\'s ball bounces');
  await tap('#touch [data-code="Space"]');
  assert.ok(await eventually(still, undefined, 0), 'the match started: its arena holds still');
  const [firstFrame, match] = await page.evaluate(() => [pcWeb.firstFrameAt, pcWeb.lastFrameAt]);
  t.diagnostic(`first frame at ${(firstFrame / 1000).toFixed(2)} s, the match's arena at ${(match / 1000).toFixed(2)} s`);
  assert.ok(match < 60000, `the match stands ready ${(match / 1000).toFixed(1)} s after the page was opened`);

  // F12 and the menu are one speed: the key back to 1x shows there too.
  await page.keyboard.down('Shift');
  await page.keyboard.press('F12');
  await page.keyboard.up('Shift');
  await waitFor(page, () => document.getElementById('speed').hidden, undefined, 5000);
  assert.equal(await page.$eval('#speed-choice', (e) => e.value), '1');
  await page.select('#speed-choice', 'max');
  await waitFor(page, () => !document.getElementById('speed').hidden, undefined, 5000);
  assert.equal(await textOf(page, '#speed'), 'speed no waiting');
  assert.deepEqual(page.problems, []);
});
