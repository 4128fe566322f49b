// Screenshots of every page of the built site (make web) at the screen sizes
// the layout is made for, in Chromium and Firefox (PC_BROWSERS as for the
// tests), to look at: `node tests/web/screenshots.mjs DIR [WIDTHxHEIGHT...]`
// (all the sizes below, or those named) writes
// DIR/BROWSER-PAGE-WIDTHxHEIGHT.png, each page at its first picture (the
// sound hint shown), the index as it opens. Not a test: what a layout looks
// like is for a person to judge.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Browsers, firstTab, launch, serve, sleep, waitFor } from './support.mjs';

const out = process.argv[2];
if (!out) {
  console.error('usage: node tests/web/screenshots.mjs DIR');
  process.exit(2);
}
mkdirSync(out, { recursive: true });

// [width, height, device pixel ratio, touch]
const Sizes = [
  [320, 568, 2, true], [360, 740, 3, true], [390, 844, 3, true], [740, 360, 3, true], [844, 390, 3, true],
  [820, 1180, 2, true], [1180, 820, 2, true], [1200, 800, 1, false], [1366, 768, 1, false],
  [1536, 730, 1.25, false], [1920, 960, 1, false],
];
const Pages = ['index', 'drox', 'gyfedit', 'gyfview'];
const only = process.argv.slice(3);

const server = await serve();
for (const kind of Browsers) {
  const browser = await launch(kind);
  const page = await firstTab(browser);
  for (const [width, height, ratio, touch] of Sizes.filter(([w, h]) => !only.length || only.includes(`${w}x${h}`))) {
    await page.setViewport({ width, height, deviceScaleFactor: ratio, hasTouch: touch, isMobile: touch });
    for (const name of Pages) {
      await page.goto(`${server.url}/${name}.html`);
      if (name !== 'index') {
        await waitFor(page, () => window.pcWeb && pcWeb.firstFrameAt !== null);
      }
      await sleep(500);
      const file = join(out, `${kind}-${name}-${width}x${height}.png`);
      await page.screenshot({ path: file });
      console.log(file);
    }
  }
  await browser.close();
}
await server.close();
