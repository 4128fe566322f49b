// A waiting program costs the page almost nothing: the idle point sleeps
// until input or the next blink, never in a polling timer. Measured through
// the DevTools protocol as the main thread's task time.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openProgram, serveAndLaunch, sleep } from './support.mjs';

export async function taskSeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

test('gyfedit waiting for a key with its cursor blinking uses under 5 % of a core', async (t) => {
  const { server, browser } = await serveAndLaunch(t);
  const page = await openProgram(browser.context, `${server.url}/gyfedit.html`);
  await page.keyboard.press('Space');  // past the about box: the editor's main loop
  await sleep(500);
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const before = await taskSeconds(cdp), frames = await page.evaluate(() => pcWeb.presents);
  const start = Date.now();
  await sleep(3000);
  const busy = (await taskSeconds(cdp)) - before;
  const seconds = (Date.now() - start) / 1000;
  const shown = (await page.evaluate(() => pcWeb.presents)) - frames;
  // Under 1 % (bench/README.md); a polling timer would cost many times more.
  assert.ok(busy / seconds < 0.05, `${(100 * busy / seconds).toFixed(2)} % of a core`);
  // The cursor still blinks, a frame each 8 VGA frames (114 ms: 26 in 3 s,
  // fewer when a crowded machine wakes the page late), and nothing else is drawn.
  assert.ok(shown >= 10 && shown <= 30, `${shown} frames in ${seconds} s`);
});
