// A drox match between two browsers over the data channel: both players
// type, both screens are the same, and the record the page offers replays
// in dosrun to that screen. Run in a network namespace of its own
// (in-test-network).
import test from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { compareWithPicture, firstTab, launch, openProgram, runDosrun, scratchDir, serve, sleep, waitFor }
  from './support.mjs';
import { Patience, chooseInvite, fieldValue, pasteAnswer, waitForNetplay } from './netplay-support.mjs';

const pixels = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data).join(',');
});

test('two browsers play one drox match: the same screen on both, and in dosrun from the record', async (t) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const picture = join(scratch.dir, 'end.png');
  const server = await serve({ '/end.png': picture });
  t.after(server.close);
  // Two browsers, so that each page is in front and runs at full speed.
  const one = await launch('chromium');
  t.after(one.close);
  const two = await launch('chromium');
  t.after(two.close);

  const a = await openProgram(one, `${server.url}/drox.html`, Patience, await firstTab(one));
  await chooseInvite(a);
  const b = await openProgram(two, await fieldValue(a, '#netplay-invitation'), Patience, await firstTab(two));
  await pasteAnswer(a, await fieldValue(b, '#netplay-code'));
  for (const page of [a, b]) {
    await waitForNetplay(page, 'connected');
    // The program starts again on both, in the match.
    await waitFor(page, () => /delay/.test(pcNetplay.note || ''), undefined, Patience);
  }
  await sleep(1500);  // the title's first caption
  await a.keyboard.press('Space');
  await sleep(1500);
  for (const [page, keys] of [[a, 'sszq'], [b, '5513']]) {
    for (const key of keys) {
      await page.keyboard.press(key);
      await sleep(60);
    }
  }
  await sleep(2000);
  const [shownA, shownB] = [await pixels(a), await pixels(b)];
  assert.ok(shownA === shownB, 'the two pages show the same match');
  assert.match(await a.evaluate(() => pcNetplay.note), /delay/);

  const record = join(scratch.dir, 'match.rec');
  writeFileSync(record, Buffer.from(await a.evaluate(() => Array.from(Module.FS.readFile('/records/drox.rec')))));
  runDosrun(['--replay', record, '--png', picture, '-q'], { allow: [0, 1, 2, 3] });
  const { factor, mismatches } = await compareWithPicture(a, `${server.url}/end.png`);
  assert.ok(factor > 0, 'the picture at a whole factor');
  assert.equal(mismatches, 0, 'the replay ends on the screen the page shows');
});
