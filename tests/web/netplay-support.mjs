// What the tests of "Play with a friend" share: two pages brought together by
// the invitation link and the answer code, and a PeerJS signalling server.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { openProgram, sourceDir } from './support.mjs';

const require = createRequire(join(sourceDir, 'host/web/package.json'));

// Chooses "Play with a friend", from the Menu where the header has folded into it.
export async function chooseInvite(page) {
  if (await page.isVisible('#menu-button')) await page.click('#menu-button');
  await page.click('#netplay-invite');
}

export const netplayState = (page) => page.evaluate(() => window.pcNetplay && pcNetplay.state);

// Page a invites, page b opens the link and answers, a takes the answer:
// [a, b], both connected (or, with stopBeforeConnect, b showing its code).
export async function connectByCodes(context, url, { stopBeforeConnect = false } = {}) {
  const a = await openProgram(context, url, 20000, context.pages()[0] || await context.newPage());
  await chooseInvite(a);
  const link = await a.locator('#netplay-invitation').inputValue({ timeout: 30000 });
  const b = await openProgram(context, link, 20000, await context.newPage());
  const answer = await b.locator('#netplay-code').inputValue({ timeout: 30000 });
  if (stopBeforeConnect) return [a, b];
  await a.fill('#netplay-answer', answer);
  await a.click('#netplay-connect');
  for (const page of [a, b]) await page.waitForFunction(() => pcNetplay.state === 'connected', null, { timeout: 30000 });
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
