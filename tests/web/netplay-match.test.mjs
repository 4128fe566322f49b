// Matches between two pages over the data channel: drox with its sound on
// both, gyfedit shared with both typing and painting; the screens the same
// on both, and the record either page offers (and a plain run's) replayed
// by dosrun to the screen the page shows; a friend who closes the page.
// Run in a network namespace of their own (in-test-network).
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { browserTest, cellPoint, chooseMenuItem, compareWithPicture, download, eventually, openProgram, runDosrun,
  scratchDir, serveAndLaunch, sleep, textOf, waitFor } from './support.mjs';
import { Patience, connectByCodes, inMatch, sameStill, shot, waitForNetplay } from './netplay-support.mjs';

// The page's record, downloaded from the menu, replays in dosrun to the
// screen the page shows (at a whole factor: "Whole pixels only").
async function replaysToScreen(page, server, scratch, name) {
  await page.bringToFront();  // Chromium clicks only in a tab that draws
  if (await page.$eval('#whole-pixels', (e) => e.getAttribute('aria-pressed')) !== 'true') {
    await chooseMenuItem(page, 'whole-pixels');
    await sleep(300);
  }
  const record = await download(page, () => chooseMenuItem(page, 'netplay-record'));
  const file = join(scratch.dir, `${name}.rec`);
  writeFileSync(file, record.bytes);
  runDosrun(['--replay', file, '--png', join(scratch.dir, `${name}.png`), '-q']);
  const { factor, mismatches } = await compareWithPicture(page, `${server.url}/${name}.png`);
  assert.ok(factor > 0, `${name}: the picture at a whole factor`);
  assert.equal(mismatches, 0, `${name}: the replay of the record ends on the screen the page shows`);
  return record;
}

const pictures = (scratch, ...names) => Object.fromEntries(names.map((n) => [`/${n}.png`, join(scratch.dir, `${n}.png`)]));

browserTest('two pages play one drox match: each sounds its own speaker, the screens and records agree', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const { server, browser } = await serveAndLaunch(t, kind, pictures(scratch, 'a', 'b'));
  const [a, b] = await connectByCodes(browser, `${server.url}/drox.html`);
  for (const page of [a, b]) await inMatch(page);
  // The title's sweep starts at 200 Hz on both, each page's own speaker.
  for (const page of [a, b]) {
    await waitFor(page, () => pcWeb.audio.log.some((e) => e.pageMs >= pcWeb.startedAt && Math.round(e.hz) === 200),
      undefined, Patience);
  }
  // Both type (the sweep drops the keys, but they go into both machines at
  // the same steps and into both records).
  await a.keyboard.type('sszq', { delay: 40 });
  await b.keyboard.type('5513', { delay: 40 });
  assert.ok(await sameStill(a, b), 'the two pages show the same screen');
  const records = [];
  for (const [name, page] of [['a', a], ['b', b]]) records.push(await replaysToScreen(page, server, scratch, name));
  assert.ok(records.every((r) => r.name === 'drox.rec' && r.bytes.length > 100));
  for (const page of [a, b]) assert.equal(await page.evaluate(() => pcNetplay.state), 'connected');
});

// One speed for both: the speed key on one page proposes it, and both
// pages change at one step, each note saying who asked; the screens agree.
browserTest('the speed key on one page changes the match\'s speed on both', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const [a, b] = await connectByCodes(browser, `${server.url}/drox.html`);
  for (const page of [a, b]) await inMatch(page);
  await a.bringToFront();
  await a.focus('#screen');
  await a.keyboard.press('F12');
  await a.keyboard.press('F12');
  await waitFor(a, () => /speed 64x, asked for here/.test(pcNetplay.note || ''), undefined, Patience);
  await waitFor(b, () => /speed 64x, asked for by the other player/.test(pcNetplay.note || ''), undefined, Patience);
  for (const page of [a, b]) assert.equal(await page.evaluate(() => pcNetplay.note.includes('went apart')), false);
});

// gyfedit shared: both type and paint into the one picture; the friend
// closes the page, and the editor goes on here with this keyboard.
browserTest('gyfedit shared: both type and paint, one picture on both and in the records; a friend who leaves', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const { server, browser } = await serveAndLaunch(t, kind, pictures(scratch, 'a', 'b'));
  const [a, b] = await connectByCodes(browser, `${server.url}/gyfedit.html?dots=8&pixels=square`);
  for (const page of [a, b]) await inMatch(page);
  await b.keyboard.press(' ');
  await a.keyboard.type('ab', { delay: 40 });
  await b.keyboard.type('cd', { delay: 40 });
  const from = await cellPoint(b, 10, 6);
  const to = await cellPoint(b, 14, 6);
  await b.mouse.move(from.x, from.y);
  await b.mouse.down();
  await b.mouse.move(to.x, to.y, { steps: 4 });
  await b.mouse.up();
  const shared = await sameStill(a, b);
  assert.ok(shared, 'both typed and painted into one picture');
  await replaysToScreen(a, server, scratch, 'a');
  await replaysToScreen(b, server, scratch, 'b');

  await b.close();
  await waitForNetplay(a, 'ended');
  assert.match(await textOf(a, '#netplay-message'), /left/);
  // The keys to the program again (the panel took the focus with it).
  await a.bringToFront();
  await a.focus('#screen');
  await a.keyboard.type('xyz', { delay: 40 });
  assert.ok(await eventually(async () => (await shot(a)) !== shared, Patience), 'the keys typed here still go in');
  assert.deepEqual(a.problems, []);
});

browserTest('the record of a page\'s own run replays in dosrun to the screen the page shows', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const { server, browser } = await serveAndLaunch(t, kind, pictures(scratch, 'own'));
  const page = await openProgram(browser, `${server.url}/gyfedit.html?dots=8&pixels=square`);
  await page.keyboard.press(' ');
  await page.keyboard.type('Hello', { delay: 40 });
  const at = await cellPoint(page, 20, 8);
  await page.mouse.click(at.x, at.y);
  await sleep(300);
  const record = await replaysToScreen(page, server, scratch, 'own');
  assert.equal(record.name, 'gyfedit.rec');
});
