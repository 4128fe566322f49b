// gyfview in the browser: the canvas against dosrun's picture, the end and
// the restart, sharp scaling at a fractional device pixel ratio, and the
// page's keyboard as the console.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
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

// An empty name reads the standard input, which in the page is its
// keyboard, as DOS's console device takes it: typed lines are echoed (the
// run's record replays in dosrun to the screen the page shows, the typing
// on it), Ctrl+Z ends the file (a picture cut short: the runtime's error
// 100), and Ctrl+C or Ctrl+Break ends the program as a stop from outside.
browserTest('an empty name reads the page\'s keyboard as the console: echo, Ctrl+Z, Ctrl+C and Ctrl+Break', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const [record, shown] = [join(scratch.dir, 'typed.rec'), join(scratch.dir, 'typed.png')];
  const { server, browser } = await serveAndLaunch(t, kind, { '/typed.png': shown });
  const page = await openProgram(browser, `${server.url}/gyfview.html?dots=8&pixels=square`);
  const ctrl = async (key) => {
    await page.keyboard.down('Control');
    await page.keyboard.press(key);
    await page.keyboard.up('Control');
  };
  const ending = async () => {
    await waitForState(page, 'ended');
    return page.evaluate(() => ['ended-text', 'ended-report', 'ended-words']
      .map((id) => document.getElementById(id).textContent));
  };

  await page.keyboard.press('Enter');
  await page.keyboard.type('hello\nabc', { delay: 30 });
  let text = '';
  const echoed = await eventually(async () => {
    writeFileSync(record, Uint8Array.from(await page.evaluate(async () => Array.from(await pcWeb.file('/records/gyfview.rec')))));
    const txt = join(scratch.dir, 'typed.txt');
    runDosrun(['--replay', record, '--text', txt, '--png', shown, '-q']);
    text = readFileSync(txt, 'utf8');
    return /║abc +║/.test(text) && (await compareWithPicture(page, '/typed.png')).mismatches === 0;
  });
  assert.ok(echoed, `the typed line and the one being typed are echoed on the page's screen:\n${text}`);
  await ctrl('KeyZ');
  const [endedText, report, words] = await ending();
  assert.equal(endedText, 'gyfview has ended with exit code 100.');
  assert.match(report, /^Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.$/);
  assert.equal(words, 'Runtime error 100: disk read error.');

  for (const [name, key] of [['Ctrl+C', 'KeyC'], ['Ctrl+Break', 'Pause']]) {
    const frames = await page.evaluate(() => pcWeb.frames());
    await page.click('#again');
    await waitFor(page, async (n) => (await pcWeb.frames()) > n, frames);
    await page.keyboard.press('Enter');
    await page.keyboard.type('ab', { delay: 30 });
    await ctrl(key);
    assert.equal((await ending())[0], 'gyfview has ended with exit code 130.', name);
  }
  assert.deepEqual(page.problems, []);
});
