// What the browser tests share: the built site served on a free local port,
// Debian's Chromium (or the one CHROMIUM names) driven through playwright-core,
// dosrun for the reference pictures, and small readers of what a page shows.
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = dirname(fileURLToPath(import.meta.url));
export const sourceDir = resolve(here, '../..');
const require = createRequire(join(sourceDir, 'host/web/package.json'));
const { chromium } = require('playwright-core');

export const siteDir = process.env.PC_WEB_SITE || join(sourceDir, 'build-web/site');
export const dosrun = process.env.PC_DOSRUN || join(sourceDir, 'build/bin/dosrun');
export const fixtures = join(sourceDir, 'tests/fixtures');

const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png', '.gyf': 'application/octet-stream',
};

// Serves the site, and `extra` (url path -> file) beside it, on 127.0.0.1 at
// a port the system picks.
export async function serve(extra = {}) {
  if (!existsSync(join(siteDir, 'index.html'))) throw new Error(`${siteDir} is not built: run make web`);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = extra[path];
    if (!file) {
      file = normalize(join(siteDir, path === '/' ? 'index.html' : path));
      if (!file.startsWith(siteDir + sep)) file = null;
    }
    if (!file || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': Types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    res.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((ok) => server.close(ok)) };
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      if (existsSync(join(dir, name))) return join(dir, name);
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

// A browser with a profile of its own, so that stored files start empty.
export async function launch(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'pc-web-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...(options.args || [])],
    viewport: options.viewport || { width: 1280, height: 1000 },
    deviceScaleFactor: options.deviceScaleFactor || 1,
    hasTouch: options.hasTouch || false,
    isMobile: options.isMobile || false,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// What nearly every test starts with: the site served (with `extra` beside
// it) and a browser, both closed when the test `t` ends.
export async function serveAndLaunch(t, extra = {}, options = {}) {
  const server = await serve(extra);
  t.after(server.close);
  const browser = await launch(options);
  t.after(browser.close);
  return { server, browser };
}

// Opens a program's page (in the browser's first tab, or in `tab`) and waits
// for its first picture.
export async function openProgram(context, url, timeout = 20000, tab = null) {
  const page = tab || context.pages()[0] || await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.pcWeb && window.pcWeb.firstFrameAt !== null, null, { timeout });
  page.problems = problems;
  return page;
}

// The canvas's pixels as {width, height, data} (RGBA).
export async function canvasPixels(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height);
    return { width: c.width, height: c.height, data: Array.from(d.data) };
  });
}

// The picture that dosrun's PNG holds, decoded by the browser: {width, height, data}.
export async function pngPixels(page, url) {
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, img.width, img.height);
    return { width: img.width, height: img.height, data: Array.from(d.data) };
  }, url);
}

// Runs dosrun; throws with its output when it fails.
export function runDosrun(args, options = {}) {
  const r = spawnSync(dosrun, args, { encoding: 'utf8', ...options });
  if (r.status !== 0 && !(options.allow || []).includes(r.status)) {
    throw new Error(`dosrun ${args.join(' ')}: ${r.status}\n${r.stdout}${r.stderr}`);
  }
  return r;
}

export function scratchDir() {
  const dir = mkdtempSync(join(tmpdir(), 'pc-web-test-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Compares the canvas with the picture at `url` shown at a whole factor:
// {factor, mismatches} (factor 0 when the sizes do not fit one another).
export async function compareWithPicture(page, url) {
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const off = new OffscreenCanvas(img.width, img.height);
    const g = off.getContext('2d');
    g.drawImage(img, 0, 0);
    const want = g.getImageData(0, 0, img.width, img.height).data;
    const c = document.getElementById('screen');
    const k = c.width / img.width;
    if (!Number.isInteger(k) || c.height !== img.height * k) return { factor: 0, mismatches: -1 };
    const got = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let mismatches = 0;
    for (let y = 0; y < c.height; ++y) {
      for (let x = 0; x < c.width; ++x) {
        const a = (y * c.width + x) * 4, b = (Math.floor(y / k) * img.width + Math.floor(x / k)) * 4;
        if (got[a] !== want[b] || got[a + 1] !== want[b + 1] || got[a + 2] !== want[b + 2]) ++mismatches;
      }
    }
    return { factor: k, mismatches };
  }, url);
}

// Polls `check` (an async function giving true when done) until it holds or
// `ms` pass; returns its last answer.
export async function eventually(check, ms = 5000, every = 40) {
  const end = Date.now() + ms;
  for (;;) {
    const answer = await check();
    if (answer || Date.now() > end) return answer;
    await sleep(every);
  }
}

export async function waitForState(page, state, timeout = 10000) {
  await page.waitForFunction((s) => window.pcWeb && window.pcWeb.state === s, state, { timeout });
}

// The middle of text cell (col, row), 1-based, in page coordinates.
export async function cellPoint(page, col, row) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return { x: b.left, y: b.top, w: b.width, h: b.height };
  });
  return { x: r.x + (col - 0.5) * r.w / 80, y: r.y + (row - 0.5) * r.h / 25 };
}

// A file of the page's folder, as bytes (null when it is not there).
export async function folderFile(page, name) {
  return page.evaluate((n) => (pcWeb.files.exists(n) ? Array.from(pcWeb.files.read(n)) : null), name);
}
