// A third page watches a match of two pages (met through a PeerJS server):
// it opens the watch link the inviting page shows, catches up from the
// match's start and shows the players' screen, and follows as they go on;
// the players' notes count it. The friend's page reads the inviting page's
// files: a picture only the inviting page has opens on both. Run in a
// network namespace of its own (in-test-network).
import assert from 'node:assert/strict';
import { browserTest, newTab, openProgram, textOf, waitFor } from './support.mjs';
import { Patience, chooseInvite, fieldValue, inMatch, sameStill, serveWithSignalling, waitForNetplay } from './netplay-support.mjs';

browserTest('a page watches a match of two pages, which share the inviting page\'s files', async (t, kind) => {
  const { server, browser } = await serveWithSignalling(t, kind);

  const a = await openProgram(browser, `${server.url}/gyfedit.html`, Patience);
  // A picture of letters in steady colours (blinking cells would never
  // stand still for the comparison).
  const picture = Array.from({ length: 4000 }, (_, i) => (i % 2 === 0 ? 65 + ((i / 2) % 26) : 0x10 + ((i >> 1) % 7)));
  await a.evaluate((bytes) => pcWeb.writeFile('pic.gyf', new Uint8Array(bytes)), picture);
  await chooseInvite(a);
  const link = await fieldValue(a, '#netplay-invitation');
  const b = await openProgram(browser, link, Patience, await newTab(browser));
  for (const page of [a, b]) await inMatch(page);
  // The friend opens the picture that only the inviting page has.
  // The keys to the program (the panel may hold the focus).
  const toProgram = async (page) => { await page.bringToFront(); await page.focus('#screen'); };
  await toProgram(b);
  await b.keyboard.press(' ');
  await b.keyboard.press('F3');
  await b.keyboard.type('pic.gyf\n', { delay: 40 });
  const opened = await sameStill(a, b);
  assert.ok(opened, 'both show one picture');
  assert.equal(await a.evaluate(() => pcNetplay.note.includes('went apart')), false);

  const watchLink = await fieldValue(a, '#netplay-watch');
  assert.match(watchLink, /#meet=pc-[0-9a-f]{24}&watch=1$/);
  const c = await openProgram(browser, watchLink, Patience, await newTab(browser));
  await waitForNetplay(c, 'connected');
  assert.equal(await sameStill(a, c), opened, 'the watcher shows the players\' screen');
  await waitFor(a, () => /1 watching/.test(pcNetplay.note || ''), undefined, Patience);
  // The players go on; the watcher follows, and its keys go nowhere.
  await toProgram(c);
  await c.keyboard.type('zzz', { delay: 40 });
  await toProgram(a);
  await a.keyboard.type('go on', { delay: 40 });
  const after = await sameStill(a, b);
  assert.ok(after && after !== opened, 'the players typed');
  assert.equal(await sameStill(a, c), after, 'the watcher follows');
  // F10 ends the editor on both: each page says whose key it was.
  await a.keyboard.press('F10');
  for (const page of [a, b]) await waitForNetplay(page, 'ended');
  assert.match(await textOf(a, '#netplay-message'), /you ended gyfedit/);
  assert.match(await textOf(b, '#netplay-message'), /the other player ended gyfedit/);
  for (const page of [a, b, c]) assert.deepEqual(page.problems, []);
});
