// The page as a workshop for text art: an ANSI, an XBin and a PCBoard piece
// dropped on the folder come in as .gyf pictures, cell for cell what the
// gyfconv command makes of them (a piece taller than the screen cut into
// pictures, as the person chose); they open in gyfedit and gyfview and
// download as PNG, byte for byte gyfconv's; a .gyf of the wrong size is
// refused; gyfview's ?url= takes a piece of another format too.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  browserTest, compareWithPicture, download, eventually, folderFile, gyfconv, newTab, openProgram,
  runDosrun, scratchDir, serveAndLaunch, textOf, waitFor,
} from './support.mjs';

const latin1 = (text) => Buffer.from(text, 'latin1');

// The pieces: 30 rows of ANSI colours (taller than the screen), a small XBin
// with its cells given whole, PCBoard's @X colour codes.
function makePieces(dir) {
  const rows = [];
  for (let r = 0; r < 30; ++r) rows.push(`\x1b[${r % 2};3${r % 8};4${(r + 3) % 8}mRow ${r + 1} \xdb\xb1\xb0 of the piece\x1b[0m`);
  writeFileSync(join(dir, 'piece.ans'), latin1(rows.join('\r\n') + '\r\n'));
  const [w, h] = [20, 6];
  const xbin = [...latin1('XBIN\x1a'), w, 0, h, 0, 16, 0];
  for (let i = 0; i < w * h; ++i) xbin.push(0x41 + (i % 26), (i * 7) & 0xff);
  writeFileSync(join(dir, 'logo.xb'), Buffer.from(xbin));
  writeFileSync(join(dir, 'board.pcb'), latin1('@X1FWelcome@X07 to the @X4Eboard@X07\r\n@X2A\xb2\xb2\xb2@X07 ok\r\n'));
  writeFileSync(join(dir, 'bad-size.gyf'), Buffer.alloc(10, 7));
}

function runGyfconv(args) {
  const r = spawnSync(gyfconv, ['-q', ...args], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`gyfconv ${args.join(' ')}: ${r.status}\n${r.stderr}`);
}

browserTest('ANSI, XBin and PCBoard pieces come in as pictures, open in both programs and download as PNG', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const dir = scratch.dir;
  makePieces(dir);
  // What the command makes of them: the pictures, and a PNG of one.
  runGyfconv([join(dir, 'logo.xb'), join(dir, 'logo.gyf')]);
  runGyfconv([join(dir, 'board.pcb'), join(dir, 'board.gyf')]);
  runGyfconv(['--crop', join(dir, 'piece.ans'), join(dir, 'piece-1.gyf')]);
  runGyfconv(['--row', '26', join(dir, 'piece.ans'), join(dir, 'piece-2.gyf')]);
  runGyfconv([join(dir, 'board.gyf'), join(dir, 'board.png')]);
  runDosrun(['-C', dir, '-e', 'key Space', '--png', join(dir, 'logo-view.png'), 'gyfview', 'logo.gyf']);
  runDosrun(['-C', dir, '-e', 'key Space', '--png', join(dir, 'piece-view.png'), 'gyfview', 'piece-1.gyf']);
  const { server, browser } = await serveAndLaunch(t, kind, {
    '/board.png': join(dir, 'board.png'), '/logo-view.png': join(dir, 'logo-view.png'),
    '/piece-view.png': join(dir, 'piece-view.png'), '/art/piece.ans': join(dir, 'piece.ans'),
  });

  let page = await openProgram(browser, `${server.url}/gyfedit.html`);
  await (await page.$('#add-files')).uploadFile(...['piece.ans', 'logo.xb', 'board.pcb', 'bad-size.gyf']
    .map((name) => join(dir, name)));
  // The piece is 80x30: cut into two pictures, as chosen.
  await page.waitForSelector('#fit-dialog[open]', { timeout: 30000 });
  assert.match(await textOf(page, '#fit-dialog'), /piece\.ans is 80x30 cells/);
  await page.click('#fit-cut');
  await waitFor(page, () => /bad-size/.test(document.getElementById('files-note').textContent));
  const note = await textOf(page, '#files-note');
  assert.match(note, /^piece\.ans: added as piece-1\.gyf, piece-2\.gyf\./m);
  assert.match(note, /^logo\.xb: added as logo\.gyf\. gyfconv: .*padded/m);
  assert.match(note, /^board\.pcb: added as board\.gyf\./m);
  assert.match(note, /^bad-size\.gyf: not added: a \.gyf picture is 4000 bytes .* this file is 10\.$/m);
  for (const name of ['piece-1.gyf', 'piece-2.gyf', 'logo.gyf', 'board.gyf']) {
    assert.deepEqual(await folderFile(page, name), [...readFileSync(join(dir, name))], `${name} as gyfconv makes it`);
  }
  assert.equal(await folderFile(page, 'bad-size.gyf'), null);

  // gyfedit opens one (F3): the screen is then that picture of the folder.
  await page.keyboard.press(' ');
  await page.keyboard.type('x', { delay: 30 });
  await waitFor(page, () => pcWeb.unsaved === true, undefined, 5000);
  await page.keyboard.press('F3');
  await page.keyboard.type('board.gyf\n', { delay: 30 });
  await waitFor(page, () => pcWeb.unsaved === false, undefined, 5000);

  // Downloaded as PNG: gyfconv's file, byte for byte (its 16-colour
  // palette image and its deflater).
  const png = await download(page, () => page.evaluate(() => {
    const item = [...document.querySelectorAll('#file-list li')]
      .find((li) => li.querySelector('.file-name').textContent === 'board.gyf');
    const as = item.querySelector('select.download-as');
    as.value = 'png';
    as.dispatchEvent(new Event('change'));
  }));
  assert.equal(png.name, 'board.png');
  assert.ok(Buffer.compare(Buffer.from(png.bytes), readFileSync(join(dir, 'board.png'))) === 0,
    'the PNG is gyfconv\'s, byte for byte');

  // gyfview shows a converted picture of the folder, and a piece by address.
  page = await openProgram(browser, `${server.url}/gyfview.html?file=logo.gyf&dots=8&pixels=square`, 20000,
    await newTab(browser));
  assert.ok(await eventually(async () => (await compareWithPicture(page, '/logo-view.png')).mismatches === 0,
    undefined, 20), 'gyfview shows the XBin piece as dosrun does');
  await page.goto(`${server.url}/gyfview.html?url=art/piece.ans&dots=8&pixels=square`);
  await waitFor(page, () => window.pcWeb && pcWeb.firstFrameAt !== null);
  assert.ok(await eventually(async () => (await compareWithPicture(page, '/piece-view.png')).mismatches === 0,
    undefined, 20), 'gyfview shows the top of the ANSI piece by its address');
  assert.match(await textOf(page, '#files-note'), /^piece\.ans: gyfconv: /);
  assert.deepEqual(page.problems, []);
});
