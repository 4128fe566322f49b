// drox in the browser: the title draws in the 16 colours, kept sharp at a
// fractional device pixel ratio.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openProgram, serve, sleep } from './support.mjs';

const Palette = ['000000', '0000aa', '00aa00', '00aaaa', 'aa0000', 'aa00aa', 'aa5500', 'aaaaaa',
  '555555', '5555ff', '55ff55', '55ffff', 'ff5555', 'ff55ff', 'ffff55', 'ffffff'];

// How many pixels of each colour the canvas holds, and how many not of the palette.
async function colours(page) {
  return page.evaluate((palette) => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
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

test('drox\'s title draws; at a ratio of 1.25 the graphics stay whole pixels of the palette', async (t) => {
  const server = await serve();
  t.after(server.close);
  const browser = await launch({ viewport: { width: 1200, height: 900 }, deviceScaleFactor: 1.25 });
  t.after(browser.close);
  const page = await openProgram(browser.context, `${server.url}/drox.html`);
  await sleep(1500);  // the first caption
  const shown = await colours(page);
  // 640x480 at 2x fits 1500x1065 device pixels.
  assert.equal(shown.width, 1280);
  assert.equal(shown.height, 960);
  assert.equal(shown.foreign, 0, 'only whole pixels of the 16 colours');
  assert.ok((shown.counts.ffffff || 0) > 2000, `the caption in white: ${JSON.stringify(shown.counts)}`);
  assert.deepEqual(page.problems, []);
});
