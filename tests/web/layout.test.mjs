// The page on every screen: at a table of phones, tablets and desktops
// nothing lies off the page, the picture fills the room it has (a whole
// multiple only where one fills most of it) and the room is a fair share of
// the screen; the header is one line with its title whole from 1200 px up
// and folds into a menu that other parts of the page add to below that;
// "Whole pixels only" is kept across a reload; the keys note says what full
// screen gives in this browser (Firefox has no keyboard lock); the index is
// whole on a phone.
import assert from 'node:assert/strict';
import {
  browserTest, chooseMenuItem, firstTab, launch, openProgram, serve, serveAndLaunch, sleep, textOf, waitFor,
} from './support.mjs';

// [name, width, height, device pixel ratio, touch, the least share of the
// screen the picture's room takes]
const Screens = [
  ['narrowest phone', 320, 568, 2, true, 0.35],
  ['phone', 390, 844, 3, true, 0.5],
  ['phone on its side', 844, 390, 3, true, 0.4],
  ['tablet', 820, 1180, 2, true, 0.6],
  ['tablet on its side', 1180, 820, 2, true, 0.6],
  ['laptop', 1536, 730, 1.25, false, 0.9],
  ['desktop', 1920, 960, 1, false, 0.9],
];

// What a page shows: the picture's and its room's boxes, and every shown
// element of the header and the stage that reaches past the page's sides.
function measure() {
  const box = (e) => e.getBoundingClientRect();
  const shown = (e) => box(e).width > 0 && getComputedStyle(e).visibility !== 'hidden';
  const off = [...document.querySelectorAll('header *, #stage *')].filter((e) => shown(e) &&
    (box(e).left < -0.5 || box(e).right > innerWidth + 0.5 || box(e).top < -0.5 || box(e).bottom > innerHeight + 0.5));
  const picture = box(document.getElementById('screen')), room = box(document.getElementById('screen-box'));
  return {
    // The page's width against the window's less a scroll bar (Firefox's takes room).
    pageWidth: document.documentElement.scrollWidth, width: document.documentElement.clientWidth, height: innerHeight,
    off: off.map((e) => e.id || e.textContent.trim() || e.className),
    picture: { w: picture.width, h: picture.height }, room: { w: room.width, h: room.height },
    canvas: { w: document.getElementById('screen').width, h: document.getElementById('screen').height },
    touchShown: !document.getElementById('touch').hidden,
  };
}

browserTest('every screen: nothing off the page, the picture as large as its room allows', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await firstTab(browser);
  for (const [name, width, height, ratio, touch, share] of Screens) {
    await page.setViewport({ width, height, deviceScaleFactor: ratio, hasTouch: touch, isMobile: touch });
    for (const program of ['drox', 'gyfedit', 'gyfview']) {
      await openProgram(browser, `${server.url}/${program}.html`, 20000, page);
      await sleep(300);  // the last layout's picture
      const m = await page.evaluate(measure);
      const what = `${program} on a ${name}: ${JSON.stringify(m)}`;
      assert.ok(m.pageWidth <= m.width && m.width >= width - 20, what);
      assert.deepEqual(m.off, [], what);
      // Firefox through BiDi emulates no touch screen (support.mjs).
      assert.equal(m.touchShown, touch && kind === 'chromium', what);
      // The picture fills the side of its room that limits it (a whole
      // multiple at least 85 % of it), and the room is a fair share of the screen.
      const fill = Math.max(m.picture.w / m.room.w, m.picture.h / m.room.h);
      assert.ok(fill >= 0.85 && fill <= 1.001, `${what}: fills ${fill}`);
      assert.ok(m.room.w * m.room.h >= share * width * height, `${what}: room ${m.room.w}x${m.room.h}`);
    }
  }
});

browserTest('on a narrow screen the header folds into a menu; items added to it work; whole pixels are kept', async (t, kind) => {
  const server = await serve();
  t.after(server.close);
  const browser = await launch(kind, { viewport: { width: 600, height: 700 }, deviceScaleFactor: 2 });
  t.after(browser.close);
  const page = await openProgram(browser, `${server.url}/drox.html`);
  assert.match(await textOf(page, '#keys-note'), kind === 'firefox'
    ? /In full screen \(the button, or Alt\+Enter\) this browser still keeps Esc/
    : /In full screen \(the button, or Alt\+Enter\) every key goes to the program/);
  const panel = () => page.evaluate(() => getComputedStyle(document.getElementById('menu-panel')).display);
  assert.equal(await panel(), 'none');
  await page.evaluate(async () => {
    const { addMenuItem } = await import('./pc-web.js');
    addMenuItem('Added item', () => { window.chosen = (window.chosen || 0) + 1; }, { id: 'added' });
  });
  await page.click('#menu-button');
  const items = await page.evaluate(() => [...document.querySelectorAll('#menu > *, #more > *')].map((e) => {
    const r = e.getBoundingClientRect();
    return { id: e.id || e.textContent, inside: r.left >= 0 && r.right <= innerWidth && r.height > 0 };
  }));
  assert.deepEqual(items.filter((i) => !i.inside), [], JSON.stringify(items));
  assert.ok(items.some((i) => i.id === 'added'));
  await page.click('#added');
  assert.equal(await page.evaluate(() => window.chosen), 1);
  assert.equal(await panel(), 'none');

  // About 1200x1300 device pixels of room: some 1200x900 by default,
  // 640x480 with whole pixels only, also after a reload.
  // The canvas element takes the size of what the program's worker draws
  // a moment after the frame: its width once it is `settled`, or as it is
  // after a while.
  const canvasWidth = async (settled) => {
    await waitFor(page, settled, undefined, 5000).catch(() => {});
    return page.evaluate(() => document.getElementById('screen').width);
  };
  const before = await canvasWidth(() => document.getElementById('screen').width > 1100);
  await chooseMenuItem(page, 'whole-pixels');
  await waitFor(page, () => document.getElementById('screen').width % 640 === 0);
  await page.reload();
  await waitFor(page, () => window.pcWeb && pcWeb.firstFrameAt !== null);
  const after = [await canvasWidth(() => document.getElementById('screen').width === 640),
    await page.$eval('#whole-pixels', (e) => e.getAttribute('aria-pressed'))];
  assert.deepEqual(after, [640, 'true']);
  assert.ok(before > 1100 && before <= 1200, `${before} wide by default`);
});

// What the header shows: its height, the title and the sound hint cut or
// not (the short hint or the name alone where the long ones do not fit),
// and the boxes of its shown items.
function header() {
  const h = document.querySelector('header');
  const cut = (e) => e.scrollWidth > e.clientWidth + 1;
  const items = [...h.querySelectorAll(':scope > *, #menu > *')].filter((e) => e.getBoundingClientRect().width > 0 &&
    getComputedStyle(e).display !== 'contents');
  return {
    titleCut: cut(h.querySelector('h1')), hintCut: cut(document.getElementById('sound-hint')),
    shortHint: h.classList.contains('short-hint'), shortTitle: h.classList.contains('short-title'),
    // How far apart the items' middles are: one line keeps them together.
    spread: (() => {
      const middles = items.map((e) => e.getBoundingClientRect().top + e.getBoundingClientRect().height / 2);
      return Math.max(...middles) - Math.min(...middles);
    })(),
    tall: items.filter((e) => e.getBoundingClientRect().height > h.getBoundingClientRect().height).map((e) => e.id),
    right: Math.max(...items.map((e) => e.getBoundingClientRect().right)), width: document.documentElement.clientWidth,
    folded: getComputedStyle(document.getElementById('menu-panel')).display === 'none',
  };
}

browserTest('the header is one line from 1200 px up; the index is whole on a phone', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await firstTab(browser);
  for (const width of [1200, 1280, 1366, 1536, 1920]) {
    await page.setViewport({ width, height: 800 });
    for (const program of ['drox', 'gyfedit', 'gyfview']) {
      await openProgram(browser, `${server.url}/${program}.html`, 20000, page);
      await sleep(100);  // the header fitted after its first layout
      const h = await page.evaluate(header);
      const what = `${program} at ${width} px: ${JSON.stringify(h)}`;
      assert.ok(!h.folded && h.spread < 4 && h.tall.length === 0 && h.right <= h.width, what);
      assert.ok(!h.titleCut && !h.shortTitle && !h.hintCut, what);
      // The long hint where there is room for it.
      if (width >= 1536) assert.ok(!h.shortHint, what);
    }
  }
  // A phone on its side: the short hint, the title whole.
  await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  await openProgram(browser, `${server.url}/drox.html`, 20000, page);
  await sleep(100);
  const side = await page.evaluate(header);
  assert.ok(side.shortHint && !side.titleCut && !side.hintCut && side.spread < 4, JSON.stringify(side));

  // A phone upright, in a browser that plays no sound: that hint's short
  // form, and the program's name alone for a title.
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  await openProgram(browser, `${server.url}/gyfedit.html`, 20000, page);
  await page.evaluate(() => {
    const hint = document.getElementById('sound-hint');
    hint.hidden = false;
    hint.classList.add('no-output');
  });
  await sleep(100);
  const mute = await page.evaluate(header);
  assert.ok(mute.shortHint && !mute.titleCut && !mute.hintCut && mute.spread < 4, JSON.stringify(mute));

  for (const [width, height] of [[320, 568], [360, 740], [740, 360], [844, 390]]) {
    await page.setViewport({ width, height, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
    await page.goto(`${server.url}/index.html`);
    const index = await page.evaluate(() => {
      const h1 = document.querySelector('h1');
      return { cut: h1.scrollWidth > h1.clientWidth + 1, lines: Math.round(h1.getBoundingClientRect().height /
        parseFloat(getComputedStyle(h1).lineHeight)), scrolls: document.documentElement.scrollHeight > innerHeight,
      wide: document.documentElement.scrollWidth > document.documentElement.clientWidth };
    });
    assert.deepEqual(index, { cut: false, lines: 1, scrolls: index.scrolls && height > width, wide: false },
      `the index at ${width}x${height}`);
  }
});
