// gyfview in the browser: the canvas against dosrun's picture, the end and
// the restart, and sharp scaling at a fractional device pixel ratio.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  browserTest, compareWithPicture, eventually, fixtures, openProgram, runDosrun, scratchDir, serveAndLaunch, shown,
  firstTab, textOf, waitFor, waitForState,
} from './support.mjs';

browserTest('gyfview shows a picture by address exactly as dosrun draws it, ends at a key and starts again', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const expected = join(scratch.dir, 'colours.png');
  runDosrun(['-C', fixtures, '-e', 'key Space', '--png', expected, 'gyfview', 'colours.gyf']);
  const { server, browser } = await serveAndLaunch(t, kind,
    { '/pictures/colours.gyf': join(fixtures, 'colours.gyf'), '/expected.png': expected });

  // 8-dot cells and square pixels: dosrun's 640x400, at a whole factor.
  const page = await openProgram(browser, `${server.url}/gyfview.html?url=pictures/colours.gyf&dots=8&pixels=square`);
  // Blinking cells and the cursor change the canvas; some frame shows what dosrun shows.
  let last;
  const same = await eventually(async () => {
    last = await compareWithPicture(page, '/expected.png');
    return last.mismatches === 0;
  }, undefined, 20);
  assert.ok(same, `canvas and dosrun's picture differ: ${JSON.stringify(last)}`);
  assert.equal(last.factor, 2);

  await page.keyboard.press(' ');
  await waitForState(page, 'ended');
  assert.match(await textOf(page, '#ended-text'), /gyfview has ended\./);
  assert.ok(await shown(page, '#again'));
  const presents = await page.evaluate(() => pcWeb.frames());
  await page.click('#again');
  await waitForState(page, 'running');
  await waitFor(page, async (n) => (await pcWeb.frames()) > n, presents);
  assert.deepEqual(page.problems, []);
});

// A picture that is not there: gyfview ends before its first frame with the
// runtime's report, which the page shows as printed, with its words beside it.
browserTest('a runtime error before the first frame: the report as printed, its words, no Loading', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await firstTab(browser);
  await page.goto(`${server.url}/gyfview.html?file=nothere.gyf`);
  await waitForState(page, 'ended', 20000);
  const ended = await page.evaluate(() => ({
    text: document.getElementById('ended-text').textContent,
    report: document.getElementById('ended-report').textContent,
    words: document.getElementById('ended-words').textContent,
    loading: document.getElementById('loading').hidden,
  }));
  assert.equal(ended.text, 'gyfview has ended with exit code 2.');
  assert.match(ended.report, /^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.$/);
  assert.equal(ended.words, 'Runtime error 002: file not found.');
  assert.equal(ended.loading, true, 'no Loading... under the end');
  assert.ok(await shown(page, '#ended-words'));
});

browserTest('at a device pixel ratio of 1.5 the picture takes whole device pixels: 720 columns as 1440', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind, { '/colours.gyf': join(fixtures, 'colours.gyf') },
    { viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1.5 });
  const page = await openProgram(browser, `${server.url}/gyfview.html?url=colours.gyf`);
  const shape = await page.evaluate(async () => {
    const rect = document.getElementById('screen').getBoundingClientRect();
    const c = await pcWeb.picture();
    const data = c.data;
    let unpaired = 0;  // 9-dot text at 2x across: columns come in equal pairs
    for (let y = 0; y < c.height; y += 7) {
      for (let x = 0; x < c.width; x += 2) {
        const a = (y * c.width + x) * 4;
        if (data[a] !== data[a + 4] || data[a + 1] !== data[a + 5] || data[a + 2] !== data[a + 6]) ++unpaired;
      }
    }
    return { width: c.width, height: c.height, cssWidth: rect.width * devicePixelRatio, unpaired };
  });
  assert.deepEqual(shape, { width: 1440, height: 1080, cssWidth: 1440, unpaired: 0 });
});
