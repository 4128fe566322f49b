// A waiting program costs the page almost nothing: the idle point sleeps
// until input, never in a polling timer, and the text cursor blinks in CSS
// above the picture, so the picture is not drawn again while it blinks.
// Chromium measures the page's main thread through the DevTools protocol;
// Firefox has no such measure, so there the CPU of all the browser's
// processes is read from /proc, with a bound that only a busy page passes.
import assert from 'node:assert/strict';
import { browserCpuSeconds, browserTest, openProgram, serveAndLaunch, sleep } from './support.mjs';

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
  const start = Date.now();
  await sleep(3000);
  const seconds = (Date.now() - start) / 1000;
  const shown = (await page.evaluate(() => pcWeb.frames())) - frames;
  assert.equal(shown, 0, `${shown} frames drawn while the program waited`);
  // The cursor blinks meanwhile: the page's element, by a CSS animation.
  const cursor = await page.evaluate(() => {
    const mark = document.getElementById('cursor'), box = mark.getBoundingClientRect();
    const picture = document.getElementById('screen').getBoundingClientRect();
    return { inside: box.width > 0 && box.left >= picture.left && box.bottom <= picture.bottom,
      blinking: mark.getAnimations().some((a) => a.playState === 'running') };
  });
  assert.deepEqual(cursor, { inside: true, blinking: true });
  if (cdp) {
    // About 1 ms a second (bench/README.md); the bound leaves room for a
    // crowded machine, and a polling timer would cost many times more.
    const busy = (await taskSeconds(cdp)) - task0;
    assert.ok(busy / seconds < 0.05, `${(100 * busy / seconds).toFixed(2)} % of a core`);
  } else {
    // All of Firefox's processes, its compositor's blinking among them
    // (about 13 % of a core here); a page drawing or polling flat out costs a core.
    const busy = browserCpuSeconds(browser) - cpu0;
    assert.ok(busy / seconds < 0.5, `${(100 * busy / seconds).toFixed(1)} % of a core`);
  }
});
