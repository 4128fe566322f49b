// The page's folder: a picture added with the file picker is kept, shown by
// gyfview from the folder by its address, and downloaded in the zip of the
// whole folder, each file with the moment it was saved.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  browserTest, compareWithPicture, download, eventually, fixtures, folderFile, newTab, openProgram, runDosrun, scratchDir,
  serveAndLaunch, textOf, waitFor,
} from './support.mjs';

// The files of a zip archive whose members are stored: name -> {data, date}
// (the MS-DOS date and time, local, in two-second steps).
function unzipStored(bytes) {
  const out = {};
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 0; view.getUint32(at, true) === 0x04034B50;) {
    const size = view.getUint32(at + 18, true), nameLength = view.getUint16(at + 26, true);
    const extra = view.getUint16(at + 28, true);
    const name = new TextDecoder().decode(bytes.subarray(at + 30, at + 30 + nameLength));
    const start = at + 30 + nameLength + extra;
    const time = view.getUint16(at + 10, true), date = view.getUint16(at + 12, true);
    out[name] = { data: [...bytes.subarray(start, start + size)],
      date: new Date((date >> 9) + 1980, ((date >> 5) & 15) - 1, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2) };
    at = start + size;
  }
  return out;
}

browserTest('a picture added to the folder is kept, viewed by its address and downloaded in the zip', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const expected = join(scratch.dir, 'colours.png');
  runDosrun(['-C', fixtures, '-e', 'key Space', '--png', expected, 'gyfview', 'colours.gyf']);
  const picture = [...readFileSync(join(fixtures, 'colours.gyf'))];
  const { server, browser } = await serveAndLaunch(t, kind, { '/expected.png': expected });

  let page = await openProgram(browser, `${server.url}/gyfedit.html`);
  const addedAt = Date.now();
  await (await page.$('#add-files')).uploadFile(join(fixtures, 'colours.gyf'), join(fixtures, 'make_fixtures.py'));
  // The note comes once every file given is handled: gyfconv reads no Python.
  await waitFor(page, () => /not added/.test(document.getElementById('files-note').textContent));
  assert.match(await textOf(page, '#files-note'),
    /^colours\.gyf: added\.\nmake_fixtures\.py: not added: gyfconv reads gyf, bin, .*, not this kind of file$/);
  assert.deepEqual(await folderFile(page, 'colours.gyf'), picture);

  // Its View link: gyfview with the file of the folder.
  await Promise.all([page.waitForNavigation(), page.click('#file-list a[href*="colours.gyf"]')]);
  await waitFor(page, () => window.pcWeb && pcWeb.program === 'gyfview' && pcWeb.firstFrameAt !== null);
  page = await openProgram(browser, `${server.url}/gyfview.html?file=colours.gyf&dots=8&pixels=square`);
  const same = await eventually(async () => (await compareWithPicture(page, '/expected.png')).mismatches === 0, undefined, 20);
  assert.ok(same, 'gyfview shows the kept picture');

  // A file the program wrote at a moment long past keeps that moment
  // through the store and a reload, into the zip.
  const saved = new Date(2021, 4, 17, 10, 20, 30).getTime();
  await page.evaluate(async (when) => {
    await pcWeb.writeFile('old.gyf', new Uint8Array(4000).fill(7), when);
    await pcWeb.files.keep();
  }, saved);
  await page.reload();
  await waitFor(page, () => window.pcWeb && pcWeb.firstFrameAt !== null);
  const { name, bytes } = await download(page, () => page.click('#download-all'));
  assert.equal(name, 'pictures.zip');
  const zip = unzipStored(bytes);
  assert.deepEqual(Object.keys(zip), ['colours.gyf', 'old.gyf']);
  assert.deepEqual(zip['colours.gyf'].data, picture);
  assert.deepEqual(zip['old.gyf'].date, new Date(saved));
  const added = zip['colours.gyf'].date.getTime();
  assert.ok(Math.abs(added - addedAt) <= 2000, `added at ${new Date(addedAt)}, dated ${new Date(added)}`);
});

// Two tabs share the folder: what one keeps comes into the other, except a
// file the other's program has written since it last kept it; that one is
// kept in turn, and then comes back into the first.
browserTest('two tabs: a save comes into the other tab, but never over its own newer write', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const a = await openProgram(browser, `${server.url}/gyfedit.html`);
  const b = await openProgram(browser, `${server.url}/gyfedit.html`, 20000, await newTab(browser));
  const fileIn = (page, name) => page.evaluate(async (n) => pcWeb.files.exists(n) ? [...await pcWeb.files.read(n)] : null, name);
  const fill = (byte) => new Array(4000).fill(byte);

  await a.evaluate(() => pcWeb.files.add('first.gyf', new Uint8Array(4000).fill(1)));
  assert.ok(await eventually(async () => (await fileIn(b, 'first.gyf'))?.[0] === 1), 'the save came into the other tab');

  // The program in b has just written same.gyf (not yet kept) when a keeps its own.
  await b.evaluate(() => pcWeb.writeFile('same.gyf', new Uint8Array(4000).fill(2)));
  await a.evaluate(async () => {
    await pcWeb.files.add('same.gyf', new Uint8Array(4000).fill(3));
    await pcWeb.files.add('after.gyf', new Uint8Array(4000).fill(4));
  });
  assert.ok(await eventually(async () => (await fileIn(b, 'after.gyf')) !== null), 'the later save came in');
  assert.deepEqual(await fileIn(b, 'same.gyf'), fill(2));
  await b.evaluate(() => pcWeb.files.keep());
  assert.ok(await eventually(async () => (await fileIn(a, 'same.gyf'))?.[0] === 2), 'the newer write came back');
  assert.deepEqual(a.problems, []);
  assert.deepEqual(b.problems, []);
});
