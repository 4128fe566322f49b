// drox in the browser: the title draws in the 16 colours, kept sharp at a
// fractional device pixel ratio; with the clock at "no waiting" (the speed
// setting) the title's sweep is over at once, a key starts the match, and
// the figures move for the players' keys and for a gamepad.
import assert from 'node:assert/strict';
import { browserTest, eventually, firstTab, openProgram, serveAndLaunch, sleep, textOf } from './support.mjs';

const Palette = ['000000', '0000aa', '00aa00', '00aaaa', 'aa0000', 'aa00aa', 'aa5500', 'aaaaaa',
  '555555', '5555ff', '55ff55', '55ffff', 'ff5555', 'ff55ff', 'ffff55', 'ffffff'];

// How many pixels of each colour the canvas holds, and how many not of the palette.
async function colours(page) {
  return page.evaluate(async (palette) => {
    const c = await pcWeb.picture();
    const d = c.data;
    const counts = {};
    let foreign = 0;
    for (let i = 0; i < d.length; i += 4) {
      const hex = ((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]).toString(16).padStart(6, '0');
      if (palette.includes(hex)) counts[hex] = (counts[hex] || 0) + 1;
      else ++foreign;
    }
    return { width: c.width, height: c.height, counts, foreign };
  }, Palette);
}

browserTest('drox\'s title draws; at a ratio of 1.25 the graphics stay whole pixels of the palette', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind, {},
    { viewport: { width: 1200, height: 900 }, deviceScaleFactor: 1.25 });
  const page = await openProgram(browser, `${server.url}/drox.html`);
  await sleep(1500);  // the first caption
  const shown = await colours(page);
  // 640x480 at 2x fits 1500x1065 device pixels.
  assert.equal(shown.width, 1280);
  assert.equal(shown.height, 960);
  assert.equal(shown.foreign, 0, 'only whole pixels of the 16 colours');
  assert.ok((shown.counts.ffffff || 0) > 2000, `the caption in white: ${JSON.stringify(shown.counts)}`);
  assert.deepEqual(page.problems, []);
});

// Frames are kept and compared in the page: a large canvas is megabytes.
// snap(page) keeps the canvas as frame `name`; changed(page, a, b) counts
// the pixels in which two kept frames differ.
async function snap(page, name) {
  await page.evaluate(async (n) => {
    (window.testFrames ||= {})[n] = new Uint32Array((await pcWeb.picture()).data.buffer);
  }, name);
}
const changed = (page, a, b) => page.evaluate(([x, y]) => {
  const [f, g] = [testFrames[x], testFrames[y]];
  if (f.length !== g.length) return f.length;
  let n = 0;
  for (let i = 0; i < f.length; ++i) if (f[i] !== g[i]) ++n;
  return n;
}, [a, b]);

// Two gamepads the page can read: buttons pressed by the test.
function fakeGamepads() {
  const pad = (index) => ({ index, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) });
  window.testPads = [pad(0), pad(1)];
  navigator.getGamepads = () => [...window.testPads, null, null];
}

browserTest('at no waiting a key starts the match and the figures move for keys and a gamepad', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const tab = await firstTab(browser);
  await tab.evaluateOnNewDocument(fakeGamepads);
  const page = await openProgram(browser, `${server.url}/drox.html?speed=max`, 20000, tab);
  assert.equal(await textOf(page, '#speed'), 'speed no waiting');

  // The title's ball bounces until a key; the match's arena does not move by itself.
  await sleep(1000);
  await page.keyboard.press(' ');
  let still;
  const settled = await eventually(async () => {
    await snap(page, 'a');
    await sleep(200);
    await snap(page, 'b');
    still = await changed(page, 'a', 'b');
    return still === 0;
  }, undefined, 0);
  assert.ok(settled, `the arena keeps changing (${still} pixels): no match started`);

  await snap(page, 'before');
  // Player 1 starts below the arena's view: up into it; player 2 left.
  for (const key of ['s', 's', 's', 's', 's', '1', '1', '1']) {
    await page.keyboard.press(key);
    await sleep(50);
  }
  await sleep(200);
  await snap(page, 'moved');
  assert.ok(await changed(page, 'before', 'moved') > 100, 'the players\' keys moved the figures');

  // The second gamepad is player 2: the d-pad's up, held (it repeats as a
  // held key does).
  await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
  await page.evaluate(() => { testPads[1].buttons[12].pressed = true; });
  await sleep(700);
  await page.evaluate(() => { testPads[1].buttons[12].pressed = false; });
  await sleep(200);
  await snap(page, 'pad');
  const padMoved = await changed(page, 'moved', 'pad');
  assert.ok(padMoved > 100, `the gamepad moved player 2 (${padMoved} pixels changed)`);
  assert.deepEqual(page.problems, []);
});
