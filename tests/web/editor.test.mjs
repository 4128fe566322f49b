// gyfedit in the browser: typing and painting saved with F2 give the file
// dosrun gives for the same input; the file is still there after the page
// crashed, F3 opens it, F10 ends the editor.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  browserTest, cellPoint, folderFile, openProgram, runDosrun, scratchDir, serveAndLaunch, sleep, textOf, waitFor,
  waitForState,
} from './support.mjs';

const Painted = [10, 11, 12, 13, 14];  // columns of row 5 painted with the left button held

async function press(page, ...keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await sleep(60);
  }
}

async function type(page, text) {
  await page.keyboard.type(text, { delay: 30 });
  await sleep(100);
}

browserTest('typing, painting, F2, a crash, F3 and F10', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const script = ['key Space', 'text "Hello"', `mouse ${Painted[0]} 5`, 'down left',
    ...Painted.slice(1).map((c) => `mouse ${c} 5`), 'up left', 'key F2', 'text "hello\\n"', 'key F10'];
  runDosrun(['-C', scratch.dir, '-e', script.join('; '), 'gyfedit']);
  const expected = [...readFileSync(join(scratch.dir, 'hello.gyf'))];

  const { server, browser } = await serveAndLaunch(t, kind);
  let page = await openProgram(browser, `${server.url}/gyfedit.html`);

  await press(page, ' ');
  await type(page, 'Hello');
  const start = await cellPoint(page, Painted[0], 5);
  await page.mouse.move(start.x, start.y);
  await sleep(60);
  await page.mouse.down();
  for (const col of Painted.slice(1)) {
    const p = await cellPoint(page, col, 5);
    await page.mouse.move(p.x, p.y);
    await sleep(60);
  }
  await page.mouse.up();
  await sleep(60);
  await press(page, 'F2');
  await type(page, 'hello\n');
  // Kept: the browser has committed it (the program goes on only then).
  await waitFor(page, () => pcWeb.files.kept.has('hello.gyf'));
  assert.deepEqual(await folderFile(page, 'hello.gyf'), expected);

  // The save was kept at once: the browser killed right after it (as in a
  // crash or a power cut) and started again loses nothing.
  await browser.kill();
  page = await openProgram(browser, `${server.url}/gyfedit.html`);
  assert.deepEqual(await folderFile(page, 'hello.gyf'), expected);

  // F3 opens it: saved again under a new name it is the same picture.
  await press(page, ' ', 'F3');
  await type(page, 'hello.gyf\n');
  await press(page, 'F2');
  await type(page, 'copy\n');
  await waitFor(page, () => pcWeb.files.exists('copy.gyf'));
  assert.deepEqual(await folderFile(page, 'copy.gyf'), expected);

  await press(page, 'F10');
  await waitForState(page, 'ended');
  assert.match(await textOf(page, '#ended-text'), /gyfedit has ended\./);
  assert.deepEqual(page.problems, []);
});

// A paste reaches the host in pieces; the limit is the whole paste's: past
// 65,536 keys it beeps once (the BIOS beep, 896 Hz) and drops the rest.
browserTest('a paste past the limit beeps once', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await openProgram(browser, `${server.url}/gyfedit.html`);
  await press(page, ' ');
  await page.evaluate(() => {
    // Firefox's ClipboardEvent takes no clipboardData from its caller: the
    // event's text is given the same way in both browsers.
    const paste = new ClipboardEvent('paste', { bubbles: true });
    const text = 'q'.repeat(65536 + 100);
    Object.defineProperty(paste, 'clipboardData', { value: { getData: (type) => (type === 'text/plain' ? text : '') } });
    document.getElementById('screen').dispatchEvent(paste);
  });
  const beeps = () => page.evaluate(() => pcWeb.audio.log.filter((e) => e.divisor === 0x533).length);
  await waitFor(page, () => pcWeb.audio.log.some((e) => e.divisor === 0x533), undefined, 10000);
  await sleep(1000);
  assert.equal(await beeps(), 1);
  assert.deepEqual(page.problems, []);
});
