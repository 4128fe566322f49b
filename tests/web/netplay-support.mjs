// What the tests of "Play with a friend" share: two pages brought together by
// the invitation link and the answer code, and a PeerJS signalling server.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { eventually, firstTab, newTab, openProgram, scratchDir, serveAndLaunch, shown, sleep, sourceDir, waitFor } from './support.mjs';

const require = createRequire(join(sourceDir, 'host/web/package.json'));

// Generous: ICE, DTLS and the wasm start on a loaded machine.
export const Patience = 30000;

// Chooses "Play with a friend", from the Menu where the header has folded into it.
// A tab is brought to the front first: Chromium draws no frame in one behind,
// and a click waits for one.
export async function chooseInvite(page) {
  await page.bringToFront();
  // Polled on a timer: a wait on the page's frames stalls while a busy
  // machine draws none.
  await waitFor(page, () => document.getElementById('netplay-invite') !== null, undefined, Patience);
  if (await shown(page, '#menu-button')) await page.click('#menu-button');
  await page.click('#netplay-invite');
}

// The page's program stays as it is when the link opens: no match.
export const keepOutOfMatch = (page) => page.evaluate(() => { pcNetplay.matchOnConnect = false; });

export const netplayState = (page) => page.evaluate(() => window.pcNetplay && pcNetplay.state);
export const waitForNetplay = (page, state) => waitFor(page, (s) => window.pcNetplay && pcNetplay.state === s, state, Patience);

// The value of the field `selector`, once the panel shows it.
export async function fieldValue(page, selector) {
  await page.waitForSelector(selector, { timeout: Patience });
  return page.$eval(selector, (e) => e.value);
}

// Sends `bytes` from page a and returns what page b receives, the handler
// set on b before a sends.
export async function passMessage(a, b, bytes) {
  await b.evaluate(() => {
    window.received = [];
    pcNetplay.link.onmessage = (m) => received.push(...m);
  });
  await a.evaluate((m) => pcNetplay.link.send(new Uint8Array(m)), bytes);
  await waitFor(b, (n) => received.length >= n, bytes.length, Patience);
  return b.evaluate(() => received);
}

export async function pasteAnswer(page, code) {
  await page.bringToFront();
  await page.$eval('#netplay-answer', (e, v) => { e.value = v; }, code);
  await page.click('#netplay-connect');
}

// The first tab invites; a second (or the first of the browser `other`)
// opens the link: [a, b, link]. b shows its answer code.
// With `linkOnly` the programs stay out of a match, for tests of the link itself.
export async function invite(browser, url, { other = null, linkOnly = false } = {}) {
  const a = await openProgram(browser, url, Patience, await firstTab(browser));
  if (linkOnly) await keepOutOfMatch(a);
  await chooseInvite(a);
  const link = await fieldValue(a, '#netplay-invitation');
  const b = await openProgram(other || browser, link, Patience, await (other ? firstTab(other) : newTab(browser)));
  if (linkOnly) await keepOutOfMatch(b);
  return [a, b, link];
}

// Page a invites, page b (of `other`, or of the same browser) opens the
// link and answers, a takes the answer: [a, b], both connected.
export async function connectByCodes(browser, url, options = {}) {
  const [a, b] = await invite(browser, url, options);
  await pasteAnswer(a, await fieldValue(b, '#netplay-code'));
  for (const page of [a, b]) await waitForNetplay(page, 'connected');
  return [a, b];
}

// The PeerJS server of the npm package `peer` on a free port of 127.0.0.1, in
// a process of its own: its timers would keep the test's process alive.
export async function startPeerServer() {
  const script = `const { PeerServer } = require(${JSON.stringify(require.resolve('peer'))});
    PeerServer({ host: '127.0.0.1', port: 0, path: '/' }, (s) => console.log(s.address().port));`;
  const child = spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    child.stdout.once('data', (data) => resolve(Number(String(data).trim())));
    child.once('exit', (code) => reject(new Error(`the PeerJS server ended at once (${code})`)));
  });
  return {
    port,
    close: () => new Promise((ok) => {
      child.once('exit', ok);
      child.kill();
    }),
  };
}

// A digest of what the canvas shows, made in the page (a picture is
// megabytes, too much to hand to the test at every look).
export const shot = (page) => page.evaluate(async () => {
  const c = await pcWeb.picture();
  const d = new Uint32Array(c.data.buffer);
  let h = 2166136261;
  for (let i = 0; i < d.length; ++i) h = Math.imul(h ^ d[i], 16777619) >>> 0;
  return `${c.width}x${c.height}:${h}`;
});

// The page's picture after it stayed the same for a while (drox's arena,
// gyfedit waiting for a key), or null.
async function still(page) {
  const first = await shot(page);
  await sleep(300);
  return (await shot(page)) === first ? first : null;
}

// Until both pages show one still picture (a page may run a little behind
// the other): that picture, or null when they never do.
export async function sameStill(a, b) {
  let seen = null;
  await eventually(async () => {
    const [x, y] = [await still(a), await still(b)];
    seen = x !== null && x === y ? x : null;
    return seen !== null;
  }, Patience, 0);
  return seen;
}

// The page is in a match: its note says the delay.
export const inMatch = (page) => waitFor(page, () => /^match: delay/.test(pcNetplay.note || ''), undefined, Patience);

// The site served with a PeerJS signalling server named in its
// netplay-settings.json, and a browser: all closed when the test `t` ends.
export async function serveWithSignalling(t, kind) {
  const peers = await startPeerServer();
  t.after(peers.close);
  const scratch = scratchDir();
  t.after(scratch.remove);
  const settings = join(scratch.dir, 'netplay-settings.json');
  writeFileSync(settings, JSON.stringify({ signalling: { host: '127.0.0.1', port: peers.port, path: '/' }, iceServers: [] }));
  return serveAndLaunch(t, kind, { '/netplay-settings.json': settings });
}
