// "Play with a friend" between two pages of one Chromium: they meet over a
// WebRTC data channel by their host candidates, through the invitation link
// and the answer code pasted back, or through a PeerJS signalling server.
// Wrong codes are refused by name; a friend who leaves ends the network part
// with its message while the program goes on. Run in a network namespace of
// their own (in-test-network).
import test from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openProgram, scratchDir, serveAndLaunch } from './support.mjs';
import { chooseInvite, connectByCodes, netplayState, startPeerServer } from './netplay-support.mjs';

test('two pages meet by link and code, and 50 messages come back in order', async (t) => {
  const { server, browser } = await serveAndLaunch(t, {});
  const [a, b] = await connectByCodes(browser.context, `${server.url}/drox.html`);
  await b.evaluate(() => { pcNetplay.link.onmessage = (bytes) => pcNetplay.link.send(bytes); });
  const trips = await a.evaluate(async () => {
    const link = pcNetplay.link;
    const times = [];
    for (let i = 0; i < 50; ++i) {
      const sent = performance.now();
      const back = await new Promise((ok) => { link.onmessage = ok; link.send(new Uint8Array([i, 255 - i, 7])); });
      if (back[0] !== i || back[1] !== 255 - i || back.length !== 3) throw new Error(`message ${i} came back as ${back}`);
      times.push(performance.now() - sent);
    }
    return times;
  });
  trips.sort((x, y) => x - y);
  console.log(`# round trip over the data channel: median ${trips[25].toFixed(2)} ms, ` +
    `min ${trips[0].toFixed(2)}, max ${trips[49].toFixed(2)}`);
  assert.equal(trips.length, 50);
});

test('wrong answer codes are refused by name and the right one still connects', async (t) => {
  const { server, browser } = await serveAndLaunch(t, {});
  const url = `${server.url}/drox.html`;
  // An answer made for another invitation, and an invitation itself.
  const [, other] = await connectByCodes(browser.context, url, { stopBeforeConnect: true });
  const otherAnswer = await other.inputValue('#netplay-code');
  const a = await openProgram(browser.context, url, 20000, await browser.context.newPage());
  await chooseInvite(a);
  const link = await a.locator('#netplay-invitation').inputValue({ timeout: 30000 });
  const invitationCode = new URL(link).hash.slice('#invite='.length);
  const b = await browser.context.newPage();
  await b.goto(link);
  const answer = await b.locator('#netplay-code').inputValue({ timeout: 30000 });

  const cases = [
    ['garbled letters', answer.slice(0, 20) + '*' + answer.slice(21), /letters no code has/],
    ['a letter changed', answer.slice(0, 20) + (answer[20] === 'A' ? 'B' : 'A') + answer.slice(21), /cut off or mistyped/],
    ['cut short', answer.slice(0, answer.length - 9), /cut off or mistyped/],
    ['nearly nothing', 'AbC', /too short/],
    ['the invitation itself', invitationCode, /an invitation, not the answer code/],
    ['an answer to another invitation', otherAnswer, /for another invitation/],
  ];
  for (const [what, code, message] of cases) {
    await a.fill('#netplay-answer', code);
    await a.click('#netplay-connect');
    await a.waitForSelector('#netplay-problem:not([hidden])');
    assert.match(await a.textContent('#netplay-problem'), message, what);
    assert.equal(await netplayState(a), 'inviting', what);
  }
  await a.fill('#netplay-answer', answer);
  await a.click('#netplay-connect');
  await a.waitForFunction(() => pcNetplay.state === 'connected');
  await b.waitForFunction(() => pcNetplay.state === 'connected');
});

test('a friend who closes the page ends the network part; the program goes on', async (t) => {
  const { server, browser } = await serveAndLaunch(t, {});
  // At "no waiting" drox's title goes straight to its bouncing ball.
  const [a, b] = await connectByCodes(browser.context, `${server.url}/drox.html?speed=max`);
  await b.close();
  await a.waitForFunction(() => pcNetplay.state === 'ended', null, { timeout: 30000 });
  assert.match(await a.textContent('#netplay-message'), /Your friend has left the match/);
  await a.bringToFront();
  const presents = await a.evaluate(() => pcWeb.presents);
  await a.waitForFunction((n) => pcWeb.presents > n + 5 && pcWeb.state === 'running', presents);
  assert.deepEqual(a.problems, []);
});

test('with a PeerJS server named by the site, the link alone connects; a stale one is refused', async (t) => {
  const peers = await startPeerServer();
  t.after(peers.close);
  const scratch = scratchDir();
  t.after(scratch.remove);
  const settings = join(scratch.dir, 'netplay-settings.json');
  writeFileSync(settings, JSON.stringify({ signalling: { host: '127.0.0.1', port: peers.port, path: '/' }, iceServers: [] }));
  const { server, browser } = await serveAndLaunch(t, { '/netplay-settings.json': settings });

  const a = await openProgram(browser.context, `${server.url}/drox.html`);
  await chooseInvite(a);
  const link = await a.locator('#netplay-invitation').inputValue({ timeout: 30000 });
  assert.match(link, /#meet=pc-[0-9a-f]{24}$/);
  const b = await openProgram(browser.context, link, 20000, await browser.context.newPage());
  await a.waitForFunction(() => pcNetplay.state === 'connected', null, { timeout: 30000 });
  await b.waitForFunction(() => pcNetplay.state === 'connected', null, { timeout: 30000 });
  const got = b.evaluate(() => new Promise((ok) => { pcNetplay.link.onmessage = (m) => ok(Array.from(m)); }));
  await a.evaluate(() => pcNetplay.link.send(new Uint8Array([1, 2, 3])));
  assert.deepEqual(await got, [1, 2, 3]);

  // A third page with the same link finds nobody waiting any more.
  const c = await openProgram(browser.context, link, 20000, await browser.context.newPage());
  await c.waitForFunction(() => pcNetplay.state === 'ended', null, { timeout: 30000 });
  assert.match(await c.textContent('#netplay-message'), /invitation has expired/);
  assert.equal(await netplayState(a), 'connected');
});
