// The web host's figures, measured in headless Chromium against the built
// site (make web) on a local port: the programs' download (gzipped), load to
// first frame, key to canvas, and the CPU of a waiting page. Run by
// scripts/run-benchmarks when build-web/site exists; figures in bench/README.md.
import { gzipSync } from 'node:zlib';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, newTab, openProgram, serve, siteDir, sleep, waitFor } from '../tests/web/support.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kb = (n) => `${(n / 1024).toFixed(0)} KB`;

for (const program of ['gyfedit', 'gyfview', 'drox']) {
  const wasm = readFileSync(join(siteDir, `${program}.wasm`)), js = readFileSync(join(siteDir, `${program}.js`));
  console.log(`${program}: wasm ${kb(wasm.length)} (${kb(gzipSync(wasm, { level: 9 }).length)} gzipped), ` +
    `js ${kb(js.length)} (${kb(gzipSync(js, { level: 9 }).length)} gzipped)`);
}

const server = await serve();
const browser = await launch('chromium');
const loads = { gyfedit: [], drox: [] };
for (let i = 0; i < 5; ++i) {
  for (const program of Object.keys(loads)) {
    const page = await newTab(browser);
    await page.goto(`${server.url}/${program}.html`);
    await waitFor(page, () => window.pcWeb && pcWeb.firstFrameAt !== null);
    loads[program].push(await page.evaluate(() => pcWeb.firstFrameAt));
    await page.close();
  }
}
for (const [program, times] of Object.entries(loads)) {
  console.log(`${program}: load to first frame, median of 5: ${median(times).toFixed(0)} ms ` +
    `(from ${Math.min(...times).toFixed(0)} to ${Math.max(...times).toFixed(0)})`);
}

// Key to canvas: a typed character in gyfedit, from the key event to the
// frame that shows it.
const page = await openProgram(browser, `${server.url}/gyfedit.html`);
await page.keyboard.press(' ');
await sleep(500);
await page.evaluate(() => window.addEventListener('keydown', (e) => { window.keyAt = e.timeStamp; }, true));
const delays = [];
for (let i = 0; i < 30; ++i) {
  const before = await page.evaluate(() => pcWeb.presents);
  await page.keyboard.press('KeyX');
  await waitFor(page, (n) => pcWeb.presents > n, before);
  delays.push(await page.evaluate(() => pcWeb.lastFrameAt - window.keyAt));
  await sleep(40);
}
console.log(`gyfedit: key to canvas, median of 30: ${median(delays).toFixed(1)} ms (worst ${Math.max(...delays).toFixed(1)} ms)`);

// CPU while waiting: the main thread's task time over 10 s.
for (const [program, url, key] of [['gyfedit', 'gyfedit.html', ' '], ['gyfview', 'gyfview.html', null]]) {
  const p = await openProgram(browser, `${server.url}/${url}`);
  if (key) await p.keyboard.press(key);
  await sleep(500);
  const cdp = await p.createCDPSession();
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const t0 = await task(), start = Date.now();
  await sleep(10000);
  const share = (await task() - t0) / ((Date.now() - start) / 1000);
  console.log(`${program}: waiting for a key, the page's main thread: ${(100 * share).toFixed(2)} % of a core`);
  await p.close();
}
await browser.close();
await server.close();
