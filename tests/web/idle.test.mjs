// A waiting program costs the page almost nothing: the idle point sleeps
// until input, never in a polling timer, and the text cursor above the
// picture is blinked by the program's worker on its own canvas (or, where
// the worker cannot draw, in CSS), so the picture is not drawn again while
// it blinks and the program is not woken.
// Chromium measures the page's main thread through the DevTools protocol;
// Firefox has no such measure, so there the CPU of all the browser's
// processes is read from /proc, with a bound that only a busy page passes.
import assert from 'node:assert/strict';
import { browserCpuSeconds, browserTest, firstTab, openProgram, serveAndLaunch, sleep, waitFor } from './support.mjs';

export async function taskSeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

browserTest('gyfedit waiting for a key: no frame drawn while the cursor blinks, a few per mille of a core', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await openProgram(browser, `${server.url}/gyfedit.html`);
  await page.keyboard.press(' ');  // past the about box: the editor's main loop
  await sleep(500);
  const cdp = kind === 'chromium' ? await page.createCDPSession() : null;
  if (cdp) await cdp.send('Performance.enable');
  const task0 = cdp ? await taskSeconds(cdp) : 0, cpu0 = browserCpuSeconds(browser);
  const frames = await page.evaluate(() => pcWeb.frames());
  const start = Date.now(), since = await page.evaluate(() => performance.now());
  await sleep(3000);
  const seconds = (Date.now() - start) / 1000;
  const shown = (await page.evaluate(() => pcWeb.frames())) - frames;
  assert.equal(shown, 0, `${shown} frames drawn while the program waited`);
  // The cursor blinks meanwhile, lit and dark by turns: its own canvas,
  // drawn by the worker, with no CSS animation running.
  const cursor = await page.evaluate(async (since) => {
    const mark = document.getElementById('cursor'), box = mark.getBoundingClientRect();
    const picture = document.getElementById('screen').getBoundingClientRect();
    const changes = (await pcWeb.cursorChanges()).filter((c) => c.at >= since);
    return { inside: box.width > 0 && box.left >= picture.left && box.bottom <= picture.bottom,
      css: mark.getAnimations().some((a) => a.playState === 'running'),
      changes: changes.length, alternating: changes.every((c, i) => i === 0 || c.lit !== changes[i - 1].lit) };
  }, since);
  // About 26 changes in 3 s; a loaded machine may delay the worker's timers.
  assert.ok(cursor.changes >= 4, `${cursor.changes} changes of the cursor in ${seconds} s`);
  assert.deepEqual({ ...cursor, changes: undefined }, { inside: true, css: false, changes: undefined, alternating: true });
  if (cdp) {
    // About 1 ms a second (bench/README.md); the bound leaves room for a
    // crowded machine, and a polling timer would cost many times more.
    const busy = (await taskSeconds(cdp)) - task0;
    assert.ok(busy / seconds < 0.05, `${(100 * busy / seconds).toFixed(2)} % of a core`);
  } else {
    // All of Firefox's processes together, its compositor's work at each
    // change of the cursor among them (about 4 % of a core, bench/README.md);
    // a page drawing or polling flat out costs a core.
    const busy = browserCpuSeconds(browser) - cpu0;
    assert.ok(busy / seconds < 0.5, `${(100 * busy / seconds).toFixed(1)} % of a core`);
  }
});

// Where the canvas cannot go to the worker, the page blinks the cursor in
// CSS in the cell's colour; a graphics screen has no cursor at all.
browserTest('without an offscreen canvas the page blinks the cursor itself; graphics hide it', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const tab = await firstTab(browser);
  await tab.evaluateOnNewDocument(() => { HTMLCanvasElement.prototype.transferControlToOffscreen = undefined; });
  const page = await openProgram(browser, `${server.url}/gyfedit.html`, undefined, tab);
  await waitFor(page, () => !document.getElementById('cursor').hidden);
  const cursor = await page.evaluate(async () => {
    const mark = document.getElementById('cursor');
    return { css: mark.getAnimations().some((a) => a.playState === 'running'),
      coloured: getComputedStyle(mark).backgroundColor !== 'rgba(0, 0, 0, 0)', worker: await pcWeb.cursorChanges() };
  });
  assert.deepEqual(cursor, { css: true, coloured: true, worker: null });
  const drox = await openProgram(browser, `${server.url}/drox.html`);
  await sleep(1000);
  assert.equal(await drox.evaluate(() => document.getElementById('cursor').hidden), true);
});
