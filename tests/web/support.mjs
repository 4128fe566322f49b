// What the browser tests share: the built site served on a free local port,
// Debian's Chromium and Firefox driven through puppeteer-core (Chromium by
// the DevTools protocol, Firefox by WebDriver BiDi), dosrun and gyfconv for
// the reference pictures, and small readers of what a page shows. Every browser
// test runs in both browsers: define it with browserTest(name, fn), whose fn
// gets the test and the browser's kind, and start with serveAndLaunch(t, kind).
import test from 'node:test';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = dirname(fileURLToPath(import.meta.url));
export const sourceDir = resolve(here, '../..');
const require = createRequire(join(sourceDir, 'host/web/package.json'));
const puppeteer = require('puppeteer-core');

// The browsers the tests run in: both, or those PC_BROWSERS names
// ("chromium", "firefox", separated by commas or spaces).
export const Browsers = (process.env.PC_BROWSERS || 'chromium firefox').split(/[\s,]+/).filter(Boolean);

// Defines the test `name` once a browser: fn(t, kind), kind 'chromium' or 'firefox'.
export function browserTest(name, fn, options = {}) {
  for (const kind of Browsers) test(`${name} [${kind}]`, options, (t) => fn(t, kind));
}

export const siteDir = process.env.PC_WEB_SITE || join(sourceDir, 'build-web/site');
export const dosrun = process.env.PC_DOSRUN || join(sourceDir, 'build/bin/dosrun');
export const gyfconv = process.env.PC_GYFCONV || join(sourceDir, 'build/bin/gyfconv');
export const fixtures = join(sourceDir, 'tests/fixtures');

const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png', '.gyf': 'application/octet-stream', '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json', '.json': 'application/json',
};

// Serves the site (or the folder `root`), and `extra` (url path -> file)
// beside it, on 127.0.0.1 at a port the system picks (or `port`). As
// `make serve` does, a file's brotli or gzip copy goes out in its place to a
// browser that takes it. served counts the bytes sent.
export async function serve(extra = {}, { root = siteDir, port: wanted = 0 } = {}) {
  if (!existsSync(join(root, 'index.html'))) throw new Error(`${root} is not built: run make web`);
  let served = 0;
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = extra[path];
    if (!file) {
      file = normalize(join(root, path === '/' ? 'index.html' : path));
      if (!file.startsWith(root + sep)) file = null;
    }
    if (!file || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end('not found');
      return;
    }
    const headers = { 'Content-Type': Types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store',
      Vary: 'Accept-Encoding' };
    const takes = String(req.headers['accept-encoding'] || '');
    let body = file;
    for (const [token, ext] of [['br', '.br'], ['gzip', '.gz']]) {
      if (new RegExp(`\\b${token}\\b`).test(takes) && existsSync(file + ext)) {
        body = file + ext;
        headers['Content-Encoding'] = token;
        break;
      }
    }
    const bytes = readFileSync(body);
    served += bytes.length;
    res.writeHead(200, headers);
    res.end(bytes);
  });
  await new Promise((ok) => server.listen(wanted, '127.0.0.1', ok));
  const { port } = server.address();
  // close() ends the connections the browser keeps open too: the site is
  // then gone, as for a page without a network.
  const close = () => new Promise((ok) => {
    server.close(ok);
    server.closeAllConnections();
  });
  return { url: `http://127.0.0.1:${port}`, port, close, get served() { return served; } };
}

function onPath(names) {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of names) if (existsSync(join(dir, name))) return join(dir, name);
  }
  return null;
}

function executable(kind) {
  const [variable, names] = {
    chromium: ['CHROMIUM', ['chromium', 'chromium-browser', 'google-chrome']],
    firefox: ['FIREFOX', ['firefox-esr', 'firefox']],
  }[kind] || [];
  if (!names) throw new Error(`unknown browser ${kind}`);
  const path = process.env[variable] || onPath(names);
  if (!path) throw new Error(`no ${names[0]} on PATH (set ${variable})`);
  return path;
}

// Firefox as a person's desktop Firefox behaves: sound waits for a key or
// click, as in Chromium; no first-run pages or updates.
const FirefoxPrefs = {
  'media.autoplay.default': 1,
  'media.autoplay.block-webaudio': true,
  'browser.shell.checkDefaultBrowser': false,
  'app.update.enabled': false,
  'browser.startup.homepage_override.mstone': 'ignore',
};

function viewportOf(options) {
  return {
    // Wide enough for a text picture at 2x beside Firefox's scroll bar.
    width: 1400, height: 1000, ...(options.viewport || {}),
    deviceScaleFactor: options.deviceScaleFactor || 1,
    hasTouch: options.hasTouch || false,
    isMobile: options.isMobile || false,
  };
}

function start(kind, profile, options) {
  return puppeteer.launch({
    browser: kind === 'firefox' ? 'firefox' : 'chrome',
    executablePath: executable(kind),
    headless: true,
    userDataDir: profile,
    defaultViewport: viewportOf(options),
    args: kind === 'chromium' ? ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', ...(options.args || [])] : [],
    extraPrefsFirefox: FirefoxPrefs,
    protocolTimeout: 60000,
  });
}

// A browser of `kind` with a profile of its own, so that stored files start
// empty: {kind, browser (puppeteer's), kill(), close()}. options: viewport
// {width, height}, deviceScaleFactor, hasTouch, isMobile (Chromium emulates
// a touch screen; Firefox through BiDi does not, so there a test of touch
// keys turns them on with the page's Touch keys button). kill() ends the
// browser as a crash would (SIGKILL) and starts it again on the same profile.
export async function launch(kind, options = {}) {
  const profile = mkdtempSync(join(tmpdir(), `pc-web-${kind}-`));
  const handle = {
    kind,
    viewport: viewportOf(options),
    browser: await start(kind, profile, options),
    async kill() {
      const child = handle.browser.process();
      const gone = new Promise((ok) => child.once('exit', ok));
      child.kill('SIGKILL');
      await gone;
      handle.browser = await start(kind, profile, options);
    },
    async close() {
      await handle.browser.close().catch(() => handle.browser.process()?.kill('SIGKILL'));
      rmSync(profile, { recursive: true, force: true });
    },
  };
  return handle;
}

// What nearly every test starts with: the site served (with `extra` beside
// it) and a browser, both closed when the test `t` ends.
export async function serveAndLaunch(t, kind, extra = {}, options = {}) {
  const server = await serve(extra);
  t.after(server.close);
  const browser = await launch(kind, options);
  t.after(browser.close);
  return { server, browser };
}

// The browser's first tab, and a new one, at the browser's viewport (which
// Firefox does not give the tab it starts with by itself).
export async function firstTab(browser) {
  const page = (await browser.browser.pages())[0];
  if (!page) return newTab(browser);
  await page.setViewport(browser.viewport);
  return page;
}
export async function newTab(browser) {
  const page = await browser.browser.newPage();
  await page.setViewport(browser.viewport);
  return page;
}

// Opens a program's page (in the browser's first tab, or in `tab`) and waits
// for its first picture. page.problems collects the page's errors.
export async function openProgram(browser, url, timeout = 20000, tab = null) {
  const page = tab || await firstTab(browser);
  if (!page.problems) {
    page.problems = [];
    page.on('pageerror', (e) => page.problems.push(e.message));
  }
  await page.goto(url);
  await waitFor(page, () => window.pcWeb && window.pcWeb.firstFrameAt !== null, undefined, timeout);
  return page;
}

// Waits until fn(arg) holds in the page (polled every 20 ms); as wide a bound
// as `eventually`'s, for the same reason.
export async function waitFor(page, fn, arg = undefined, timeout = 30000) {
  await page.waitForFunction(fn, { timeout, polling: 20 }, arg);
}

// The text of the element `selector`, and whether it is shown.
export const textOf = (page, selector) => page.$eval(selector, (e) => e.textContent);
export const shown = (page, selector) => page.$eval(selector, (e) => {
  const box = e.getBoundingClientRect();
  return box.width > 0 && box.height > 0 && getComputedStyle(e).visibility !== 'hidden';
});

// Runs `action` and returns the file the page hands out for download
// meanwhile, {name, bytes} (the page downloads through a link to a blob).
export async function download(page, action) {
  await page.evaluate(() => {
    window.testDownload = null;
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (!this.download) return click.call(this);
      const name = this.download;
      window.testDownload = fetch(this.href).then((r) => r.arrayBuffer())
        .then((b) => ({ name, bytes: Array.from(new Uint8Array(b)) }));
      return undefined;
    };
  });
  await action();
  await waitFor(page, () => window.testDownload !== null);
  const { name, bytes } = await page.evaluate(() => window.testDownload);
  return { name, bytes: Uint8Array.from(bytes) };
}

// The CPU time, in seconds, of each of the browser's processes (all of
// them: the browser, its content and GPU processes) by process id, from
// /proc. Firefox has no DevTools protocol to ask the page's main thread of;
// this counts more.
export function browserCpuByProcess(browser) {
  const stats = new Map();  // pid -> {ppid, ticks}
  for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      stats.set(Number(pid), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch (e) { /* gone meanwhile */ }
  }
  const ours = new Set([browser.browser.process().pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, { ppid }] of stats) if (!ours.has(pid) && ours.has(ppid)) { ours.add(pid); grew = true; }
  }
  return new Map([...ours].filter((pid) => stats.has(pid)).map((pid) => [pid, stats.get(pid).ticks / 100]));  // USER_HZ on Linux
}
export function browserCpuSeconds(browser) {
  let seconds = 0;
  for (const s of browserCpuByProcess(browser).values()) seconds += s;
  return seconds;
}
// The CPU the browser's processes spent between two browserCpuByProcess
// samples: a process that ended meanwhile (a closed tab's) takes nothing
// away, one that began counts whole.
export function cpuBetween(before, after) {
  let seconds = 0;
  for (const [pid, s] of after) seconds += s - (before.get(pid) || 0);
  return seconds;
}

// Chooses the header's menu item `id`, opening the menu first where the
// header folds it.
export async function chooseMenuItem(page, id) {
  if (await shown(page, '#menu-button')) await page.click('#menu-button');
  await page.click(`#${id}`);
}

// The canvas's pixels as {width, height, data} (RGBA).
export async function canvasPixels(page) {
  return page.evaluate(async () => {
    const d = await pcWeb.picture();
    return { width: d.width, height: d.height, data: Array.from(d.data) };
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
    const c = await pcWeb.picture();
    const k = c.width / img.width;
    if (!Number.isInteger(k) || c.height !== img.height * k) return { factor: 0, mismatches: -1 };
    const got = c.data;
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
// `ms` pass; returns its last answer. Only a check that never holds waits
// the whole time, so the bound is wide: a browser on a loaded machine can
// take many seconds to draw a picture or pass a message between tabs.
export async function eventually(check, ms = 30000, every = 40) {
  const end = Date.now() + ms;
  for (;;) {
    const answer = await check();
    if (answer || Date.now() > end) return answer;
    await sleep(every);
  }
}

export async function waitForState(page, state, timeout = 30000) {
  await waitFor(page, (s) => window.pcWeb && window.pcWeb.state === s, state, timeout);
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
  return page.evaluate(async (n) => (pcWeb.files.exists(n) ? Array.from(await pcWeb.files.read(n)) : null), name);
}
