// The page's keys: outside full screen with the keyboard locked, reload,
// the address bar, back and forward and zoom stay the browser's and reach
// no program; every other key is the program's. gyfedit's page asks before
// it closes on a picture changed since it was last saved, and only then.
import assert from 'node:assert/strict';
import { browserTest, openProgram, serveAndLaunch, sleep, waitFor } from './support.mjs';

// [what, the key event's fields, whether the browser keeps it]
const Keys = [
  ['Ctrl+R', { code: 'KeyR', key: 'r', ctrlKey: true }, true],
  ['Ctrl+Shift+R', { code: 'KeyR', key: 'R', ctrlKey: true, shiftKey: true }, true],
  ['Ctrl+L', { code: 'KeyL', key: 'l', ctrlKey: true }, true],
  ['Ctrl+plus', { code: 'Equal', key: '+', ctrlKey: true, shiftKey: true }, true],
  ['Ctrl+minus', { code: 'Minus', key: '-', ctrlKey: true }, true],
  ['Ctrl+0', { code: 'Digit0', key: '0', ctrlKey: true }, true],
  ['Ctrl+keypad plus', { code: 'NumpadAdd', key: '+', ctrlKey: true }, true],
  ['Alt+Left', { code: 'ArrowLeft', key: 'ArrowLeft', altKey: true }, true],
  ['Alt+Right', { code: 'ArrowRight', key: 'ArrowRight', altKey: true }, true],
  ['F5', { code: 'F5', key: 'F5' }, false],
  ['Ctrl+S', { code: 'KeyS', key: 's', ctrlKey: true }, false],
  ['Left', { code: 'ArrowLeft', key: 'ArrowLeft' }, false],
  ['Ctrl+Left', { code: 'ArrowLeft', key: 'ArrowLeft', ctrlKey: true }, false],
  ['0', { code: 'Digit0', key: '0' }, false],
];

// Each key dispatched on the picture: {what: [left to the browser, events the program got]}.
function pressAll(keys) {
  return Promise.all(keys.map(async ([what, fields]) => {
    const before = window.testQueued;
    const down = new KeyboardEvent('keydown', { ...fields, bubbles: true, cancelable: true });
    document.getElementById('screen').dispatchEvent(down);
    return [what, !down.defaultPrevented, window.testQueued - before];
  }));
}

browserTest('browser keys stay the browser\'s outside full screen with the keyboard locked', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await openProgram(browser, `${server.url}/gyfedit.html`);
  // The events that go to the program's worker, counted.
  await page.evaluate(() => {
    window.testQueued = 0;
    const post = pcProgramWorker.postMessage.bind(pcProgramWorker);
    pcProgramWorker.postMessage = (message, transfer) => {
      if (message && message.event && message.event.type === 1) ++window.testQueued;
      post(message, transfer);
    };
  });
  const expected = Keys.map(([what, , browserKeeps]) => [what, browserKeeps, browserKeeps ? 0 : 1]);
  assert.deepEqual(await page.evaluate(pressAll, Keys), expected);

  // In full screen with the keyboard locked (Chromium) every key is the
  // program's; Firefox has no keyboard lock, so there they stay the browser's.
  await page.evaluate(() => Object.defineProperty(document, 'fullscreenElement', { get: () => document.body }));
  const locked = await page.evaluate(() => Boolean(navigator.keyboard && navigator.keyboard.lock));
  assert.equal(locked, kind === 'chromium');
  assert.deepEqual(await page.evaluate(pressAll, Keys),
    locked ? Keys.map(([what]) => [what, false, 1]) : expected);
  assert.deepEqual(page.problems, []);
});

browserTest('gyfedit asks before closing on a picture not saved, and only then', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await openProgram(browser, `${server.url}/gyfedit.html`);
  const press = async (...keys) => {
    for (const key of keys) {
      await page.keyboard.press(key);
      await sleep(60);
    }
  };
  const unsaved = (want) => waitFor(page, (w) => pcWeb.unsaved === w, want, 5000);
  // Whether leaving the page asks: the beforeunload event's answer.
  const asks = () => page.evaluate(() => {
    const e = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(e);
    return e.defaultPrevented;
  });

  await press(' ');  // the about box gone: the picture as it started
  await sleep(300);
  assert.equal(await asks(), false, 'a picture nobody changed');
  await page.keyboard.type('Hi', { delay: 30 });
  await unsaved(true);
  assert.equal(await asks(), true);

  await press('F2');
  await page.keyboard.type('hi\n', { delay: 30 });
  await waitFor(page, () => pcWeb.files.exists('hi.gyf'), undefined, 5000);
  await unsaved(false);
  assert.equal(await asks(), false, 'just saved');

  await page.keyboard.type('!', { delay: 30 });
  await unsaved(true);
  // F4 clears the picture, F3 opens the saved one again: as saved.
  await press('F4');
  await press('F3');
  await page.keyboard.type('hi.gyf\n', { delay: 30 });
  await unsaved(false);

  // The browser's own question, where its driver shows it (Chromium).
  await page.keyboard.type('x', { delay: 30 });
  await unsaved(true);
  if (kind === 'chromium') {
    const asked = new Promise((ok) => page.once('dialog', (d) => ok(d.type()) || d.accept()));
    await page.close({ runBeforeUnload: true });
    assert.equal(await asked, 'beforeunload');
  }
  assert.deepEqual(page.problems, []);
});
