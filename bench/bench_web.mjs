// The web host's figures, measured in headless Chromium against the built
// site (make web) on a local port that sends the precompressed copies as
// make serve does: the programs' sizes, the cold first frame (a new profile:
// nothing cached, no service worker) on loopback and on an emulated
// 10 Mbit/s link with 40 ms latency (the DevTools protocol's network
// emulation) with the bytes it took, key to canvas, and the main thread's
// time while a program waits beside a page that only blinks an element with
// CSS; and, in Chromium and Firefox, the whole browser's CPU (every process
// of it) while gyfedit waits beside the CSS blink page. Run by
// scripts/run-benchmarks when build-web/site exists; figures in
// bench/README.md. BENCH_WEB_BEFORE=DIR (another build's site) measures
// that build's waiting gyfedit in the same rounds, side by side.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  Browsers, browserCpuByProcess, cpuBetween, firstTab, launch, newTab, openProgram, scratchDir, serve, siteDir, sleep, waitFor,
} from '../tests/web/support.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
const runs = Number(process.env.BENCH_RUNS || 5);
// BENCH_WEB=cold,wait (any of sizes, cold, key, wait, browser) measures only those.
const parts = new Set((process.env.BENCH_WEB || 'sizes,cold,key,wait,browser').split(','));

for (const program of parts.has('sizes') ? ['gyfedit', 'gyfview', 'drox'] : []) {
  const size = (name) => { try { return readFileSync(join(siteDir, name)).length; } catch (e) { return 0; } };
  const part = (ext) => `${kb(size(`${program}.${ext}`))} (gzip ${kb(size(`${program}.${ext}.gz`))}, brotli ${kb(size(`${program}.${ext}.br`))})`;
  console.log(`${program}: wasm ${part('wasm')}, js ${part('js')}`);
}

// A page that blinks an element with CSS at the cursor's rate: what a
// waiting page should cost.
const scratch = scratchDir();
const blinkPage = join(scratch.dir, 'blink.html');
writeFileSync(blinkPage, `<!doctype html><style>
  div { width: 9px; height: 2px; background: #aaa; animation: b 228.27ms step-end infinite; }
  @keyframes b { 50% { opacity: 0; } }</style><div></div>`);
// The least a picture changing 7.7 times a second cost the main thread
// while the page ran the program itself (it now runs in the page's worker):
// a timer that hands the ball's 11 KB to a worker drawing an
// OffscreenCanvas, with no program behind it.
const floorPage = join(scratch.dir, 'floor.html');
writeFileSync(floorPage, `<!doctype html><canvas width=1269 height=952></canvas><script>
  const offscreen = document.querySelector('canvas').transferControlToOffscreen();
  const worker = new Worker(URL.createObjectURL(new Blob([\`let d; onmessage = ({ data }) => {
    if (data.canvas) d = data.canvas.getContext('2d', { alpha: false });
    else d.putImageData(new ImageData(new Uint8ClampedArray(data), 45, 64), 600, 400); };\`])));
  worker.postMessage({ canvas: offscreen }, [offscreen]);
  const tick = () => { setTimeout(tick, 130); const b = new ArrayBuffer(45 * 64 * 4); worker.postMessage(b, [b]); };
  tick();</script>`);
const server = await serve({ '/blink.html': blinkPage, '/floor.html': floorPage });

// Cold first frames: each load in a new browser context (nothing cached,
// no service worker); the bytes are what the page fetched until its first
// picture (the service worker fetches the rest of the site after it).
const browser = await launch('chromium');
const links = [['loopback', null], ['10 Mbit/s, 40 ms', { download: 10e6 / 8, upload: 10e6 / 8, latency: 40 }]];
for (const [link, conditions] of parts.has('cold') ? links : []) {
  for (const program of ['gyfedit', 'drox']) {
    const times = [], bytes = [], steps = [];
    for (let i = 0; i < runs; ++i) {
      const context = await browser.browser.createBrowserContext();
      const page = await context.newPage();
      if (conditions) await page.emulateNetworkConditions(conditions);
      await page.goto(`${server.url}/${program}.html`);
      await waitFor(page, () => window.pcWeb && pcWeb.firstFrameAt !== null, undefined, 30000);
      times.push(await page.evaluate(() => pcWeb.firstFrameAt));
      // Where the time went: the page's marks (host/web/README.md, Loading).
      steps.push(await page.evaluate(() => Object.fromEntries(performance.getEntriesByType('mark')
        .filter((m) => m.name.startsWith('pc-')).map((m) => [m.name.slice(3), m.startTime]))));
      bytes.push(await page.evaluate(() => [...performance.getEntriesByType('navigation'),
        ...performance.getEntriesByType('resource')].reduce((n, e) => n + e.transferSize, 0)));
      await context.close();
    }
    console.log(`${program} cold first frame, ${link}: median of ${runs} ${median(times).toFixed(0)} ms ` +
      `(${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)}); ${kb(median(bytes))} sent; medians: ` +
      Object.keys(steps[0]).map((step) => `${step} ${median(steps.map((x) => x[step])).toFixed(0)}`).join(', '));
  }
}

// Key to canvas: a typed character in gyfedit, from the key event to the
// frame that shows it.
if (parts.has('key')) {
  const page = await openProgram(browser, `${server.url}/gyfedit.html`);
  await page.keyboard.press(' ');
  await sleep(500);
  await page.evaluate(() => {
    window.addEventListener('keydown', (e) => { window.keyAt = e.timeStamp; }, true);
    pcWeb.watchFrames = true;  // the program's worker says when each frame is drawn
  });
  const delays = [];
  for (let i = 0; i < 30; ++i) {
    await page.keyboard.press('x');
    await waitFor(page, () => pcWeb.lastFrameAt > window.keyAt);
    delays.push(await page.evaluate(() => pcWeb.lastFrameAt - window.keyAt));
    await sleep(40);
}
console.log(`gyfedit: key to canvas, median of 30: ${median(delays).toFixed(1)} ms (worst ${Math.max(...delays).toFixed(1)} ms)`);
}

// The main thread's time while waiting, in ms a second, over 10 s, in
// rounds side by side with the CSS blink.
const waits = [
  ['CSS blink', 'blink.html', null, 0],
  ['a timer and 11 KB to a worker, 7.7 a second', 'floor.html', null, 0],
  ['gyfedit waiting for a key', 'gyfedit.html', ' ', 500],
  ['gyfview asking for a name', 'gyfview.html', null, 500],
  // Past the title's long tone sweep at no waiting, then back to 1x
  // (Shift+F12): the ball moves every 130 ms.
  ['drox title (the ball bouncing)', 'drox.html?speed=max', 'Shift+F12', 1500],
];
const results = Object.fromEntries(waits.map(([name]) => [name, []]));
for (let round = 0; round < (parts.has('wait') ? 3 : 0); ++round) {
  for (const [name, url, key, settle] of waits) {
    const p = await firstTab(browser);
    await p.goto(`${server.url}/${url}`);
    const page = !url.startsWith('blink') && !url.startsWith('floor');
    if (page) await waitFor(p, () => window.pcWeb && pcWeb.firstFrameAt !== null);
    await sleep(key === 'Shift+F12' ? settle : 0);
    if (key === 'Shift+F12') {
      await p.keyboard.down('Shift');
      await p.keyboard.press('F12');
      await p.keyboard.up('Shift');
      await sleep(1000);
    } else {
      if (key) await p.keyboard.press(key);
      await sleep(settle);
    }
    const cdp = await p.createCDPSession();
    await cdp.send('Performance.enable');
    // The main thread's tasks, and the CPU time of the page's whole process
    // (its workers and compositor too: the picture's worker draws there).
    const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics
      .map((m) => [m.name, m.value]));
    const m0 = await metrics(), start = Date.now();
    const frames0 = !page ? 0 : await p.evaluate(() => pcWeb.frames());
    await sleep(10000);
    const seconds = (Date.now() - start) / 1000;
    const frames = !page ? 0 : (await p.evaluate(() => pcWeb.frames())) - frames0;
    const m1 = await metrics();
    results[name].push({ ms: (1000 * (m1.TaskDuration - m0.TaskDuration)) / seconds,
      process: (1000 * (m1.ProcessTime - m0.ProcessTime)) / seconds, frames: frames / seconds });
    await cdp.detach();
  }
}
for (const [name, rounds] of Object.entries(results).filter(([, r]) => r.length)) {
  console.log(`${name}: main thread ${median(rounds.map((r) => r.ms)).toFixed(2)} ms a second (median of 3 rounds of 10 s: ` +
    `${rounds.map((r) => r.ms.toFixed(2)).join(', ')}), ${median(rounds.map((r) => r.frames)).toFixed(1)} frames a second` +
    (median(rounds.map((r) => r.frames)) > 0 ? ` (${median(rounds.map((r) => r.ms / r.frames)).toFixed(2)} ms a frame, the page's idle share included)` : '') + '; ' +
    `the page's process ${median(rounds.map((r) => r.process)).toFixed(1)} ms of CPU a second`);
}
await browser.close();

// The whole browser's CPU while a page waits, in ms a second over 10 s:
// every process of it (the page's, the GPU's, the audio service's), in
// rounds side by side with the CSS blink page. gyfedit is past its about
// box, so a key has turned its sound on (an audio context made).
const before = process.env.BENCH_WEB_BEFORE ? await serve({}, { root: process.env.BENCH_WEB_BEFORE }) : null;
for (const kind of parts.has('browser') ? Browsers : []) {
  const whole = await launch(kind);
  const pages = [['CSS blink', `${server.url}/blink.html`], ['gyfedit waiting for a key', `${server.url}/gyfedit.html`]];
  if (before) pages.push(['gyfedit waiting, the build before', `${before.url}/gyfedit.html`]);
  const cpu = Object.fromEntries(pages.map(([name]) => [name, []]));
  for (let round = 0; round < 5; ++round) {
    for (const [name, url] of pages) {
      // Each page in a tab of its own, the one before closed, so that
      // nothing of a page left in the tab's history is measured with the
      // next.
      const old = await whole.browser.pages();
      const p = await newTab(whole);
      for (const o of old) await o.close();
      await p.goto(url);
      if (!url.endsWith('blink.html')) {
        await waitFor(p, () => window.pcWeb && pcWeb.firstFrameAt !== null);
        await p.keyboard.press(' ');
      }
      // What a page does in its first seconds after a key is over (the
      // sound's context asleep, or given up where no sound plays).
      await sleep(6000);
      const c0 = browserCpuByProcess(whole), start = Date.now();
      await sleep(10000);
      cpu[name].push((1000 * cpuBetween(c0, browserCpuByProcess(whole))) / ((Date.now() - start) / 1000));
    }
  }
  const blink = median(cpu['CSS blink']);
  for (const [name, rounds] of Object.entries(cpu)) {
    console.log(`${kind}, the whole browser: ${name} ${median(rounds).toFixed(1)} ms of CPU a second (median of 5 rounds ` +
      `of 10 s: ${rounds.map((r) => r.toFixed(1)).join(', ')}; ${(median(rounds) / blink).toFixed(2)} times the CSS blink page)`);
  }
  await whole.close();
}
if (before) await before.close();
await server.close();
scratch.remove();
