// The page's folder: a picture added with the file picker is kept, shown by
// gyfview from the folder by its address, and downloaded in the zip of the
// whole folder.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { compareWithPicture, eventually, fixtures, folderFile, launch, openProgram, runDosrun, scratchDir,
  serve } from './support.mjs';

// The files of a zip archive whose members are stored: name -> bytes.
function unzipStored(bytes) {
  const out = {};
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 0; view.getUint32(at, true) === 0x04034B50;) {
    const size = view.getUint32(at + 18, true), nameLength = view.getUint16(at + 26, true);
    const extra = view.getUint16(at + 28, true);
    const name = new TextDecoder().decode(bytes.subarray(at + 30, at + 30 + nameLength));
    const start = at + 30 + nameLength + extra;
    out[name] = [...bytes.subarray(start, start + size)];
    at = start + size;
  }
  return out;
}

test('a picture added to the folder is kept, viewed by its address and downloaded in the zip', async (t) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const expected = join(scratch.dir, 'colours.png');
  runDosrun(['-C', fixtures, '-e', 'key Space', '--png', expected, 'gyfview', 'colours.gyf']);
  const picture = [...readFileSync(join(fixtures, 'colours.gyf'))];
  const server = await serve({ '/expected.png': expected });
  t.after(server.close);
  const browser = await launch();
  t.after(browser.close);

  let page = await openProgram(browser.context, `${server.url}/gyfedit.html`);
  await page.setInputFiles('#add-files', [join(fixtures, 'colours.gyf'), join(fixtures, 'make_fixtures.py')]);
  // The note comes once every file given is handled.
  await page.waitForFunction(() => document.getElementById('files-note').textContent !== '');
  assert.match(await page.textContent('#files-note'),
    /^colours\.gyf: added\. make_fixtures\.py: not a \.gyf picture, not added\.$/);
  assert.deepEqual(await folderFile(page, 'colours.gyf'), picture);

  // Its View link: gyfview with the file of the folder.
  await page.click('#file-list a[href*="colours.gyf"]');
  await page.waitForFunction(() => window.pcWeb && pcWeb.program === 'gyfview' && pcWeb.firstFrameAt !== null);
  page = await openProgram(browser.context, `${server.url}/gyfview.html?file=colours.gyf&dots=8&pixels=square`);
  const same = await eventually(async () => (await compareWithPicture(page, '/expected.png')).mismatches === 0, 3000, 20);
  assert.ok(same, 'gyfview shows the kept picture');

  const download = page.waitForEvent('download');
  await page.click('#download-all');
  const zip = unzipStored(readFileSync(await (await download).path()));
  assert.deepEqual(Object.keys(zip), ['colours.gyf']);
  assert.deepEqual(zip['colours.gyf'], picture);
});
