// A drox match between two pages over the data channel: both players type,
// both screens are the same, and the record either page offers replays in
// dosrun to that screen. The pages run at 32x (the invitation link carries
// the speed to the friend's page), so that the title's long tone sweep is
// over in 13 s. Run in a network namespace of their own (in-test-network).
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { browserTest, chooseMenuItem, compareWithPicture, download, eventually, runDosrun, scratchDir, serveAndLaunch,
  sleep, textOf, waitFor } from './support.mjs';
import { Patience, connectByCodes, waitForNetplay } from './netplay-support.mjs';

// The canvas kept in the page as frame `name`; sameFrames counts the pixels
// in which two kept frames (of one page, or one of each) differ.
const keep = (page, name) => page.evaluate((n) => {
  const c = document.getElementById('screen');
  (window.testFrames ||= {})[n] = Array.from(new Uint32Array(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.buffer));
}, name);
const frame = (page, name) => page.evaluate((n) => testFrames[n], name);
function differing(f, g) {
  if (f.length !== g.length) return Math.max(f.length, g.length);
  let n = 0;
  for (let i = 0; i < f.length; ++i) if (f[i] !== g[i]) ++n;
  return n;
}

// Until the page's picture stays the same for a while (drox's arena waits
// for the next key).
async function settled(page) {
  await keep(page, 'x');
  await sleep(300);
  await keep(page, 'y');
  return differing(await frame(page, 'x'), await frame(page, 'y')) === 0;
}

// Until both pages show one still picture: how many pixels still differ
// when they never do (a page may run a little behind the other).
async function sameStill(a, b) {
  let left = -1;
  await eventually(async () => {
    if (!await settled(a) || !await settled(b)) return false;
    left = differing(await frame(a, 'y'), await frame(b, 'y'));
    return left === 0;
  }, Patience, 0);
  if (left !== 0 && process.env.DEBUGDIR) {
    for (const [n, p] of [['a', a], ['b', b]]) {
      const url = await p.evaluate(() => document.getElementById('screen').toDataURL());
      writeFileSync(`${process.env.DEBUGDIR}/${n}.png`, Buffer.from(url.split(',')[1], 'base64'));
      console.log('#', n, await p.evaluate(() => JSON.stringify({ note: pcNetplay.note, s: pcNetplay.state, p: pcWeb.presents })));
    }
  }
  return left;
}

browserTest('two pages play one drox match: the same screens, and dosrun replays the record to them', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const picture = (name) => join(scratch.dir, `${name}.png`);
  // Room for the picture at 2x, to compare with dosrun's.
  const room = { viewport: { width: 1400, height: 1100 } };
  const { server, browser } = await serveAndLaunch(t, kind, { '/a.png': picture('a'), '/b.png': picture('b') }, room);
  const [a, b] = await connectByCodes(browser, `${server.url}/drox.html?speed=32`);
  for (const page of [a, b]) await waitFor(page, () => /^match: delay/.test(pcNetplay.note || ''), undefined, Patience);
  // The sweep (13 s at 32x), then the bouncing ball: a key ends the title.
  const presents = await a.evaluate(() => pcWeb.presents);
  await waitFor(a, (n) => pcWeb.presents > n + 10, presents, Patience);
  await b.keyboard.press(' ');
  assert.equal(await sameStill(a, b), 0, 'the arena on both');

  const moments = [];
  for (const [keys, other] of [['sszq', '5513'], ['cce', '224']]) {
    for (let i = 0; i < Math.max(keys.length, other.length); ++i) {
      if (keys[i]) await a.keyboard.press(keys[i]);
      if (other[i]) await b.keyboard.press(other[i]);
      await sleep(80);
    }
    assert.equal(await sameStill(a, b), 0, `the two pages show the same match after ${keys} and ${other}`);
    moments.push(await frame(a, 'y'));
  }
  assert.ok(differing(moments[0], moments[1]) > 100, 'the keys moved the figures');
  for (const page of [a, b]) assert.equal(await page.evaluate(() => pcNetplay.state), 'connected');

  // Either page's record replays to the screen both show.
  for (const [name, page] of [['a', a], ['b', b]]) {
    const record = await download(page, () => chooseMenuItem(page, 'netplay-record'));
    assert.equal(record.name, 'drox.rec');
    const file = join(scratch.dir, `${name}.rec`);
    writeFileSync(file, record.bytes);
    runDosrun(['--replay', file, '--png', picture(name), '-q']);
    const { factor, mismatches } = await compareWithPicture(a, `${server.url}/${name}.png`);
    assert.ok(factor > 0, 'the picture at a whole factor');
    assert.equal(mismatches, 0, `the replay of ${name}'s record ends on the screen the pages show`);
  }
});

// gyfedit shared: both type into the one picture; the friend closes the
// page, and the editor goes on here with this keyboard.
browserTest('a friend who closes the page mid-match ends the match with its message; the program goes on', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const [a, b] = await connectByCodes(browser, `${server.url}/gyfedit.html`);
  for (const page of [a, b]) await waitFor(page, () => /^match: delay/.test(pcNetplay.note || ''), undefined, Patience);
  await b.keyboard.press(' ');
  await a.keyboard.type('ab', { delay: 40 });
  await b.keyboard.type('cd', { delay: 40 });
  assert.equal(await sameStill(a, b), 0, 'both typed into one picture');
  await b.close();
  await waitForNetplay(a, 'ended');
  assert.match(await textOf(a, '#netplay-message'), /left/);
  await keep(a, 'before');
  await a.keyboard.type('xyz', { delay: 40 });
  await eventually(async () => {
    await keep(a, 'after');
    return differing(await frame(a, 'before'), await frame(a, 'after')) > 0;
  }, Patience);
  assert.ok(differing(await frame(a, 'before'), await frame(a, 'after')) > 0, 'the keys typed here still go in');
  assert.deepEqual(a.problems, []);
});
