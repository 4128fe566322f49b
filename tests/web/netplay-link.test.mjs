// "Play with a friend" between two pages of one browser: they meet over a
// WebRTC data channel by their host candidates, through the invitation link
// and the answer code pasted back, or through a PeerJS signalling server.
// Wrong codes are refused by name. The pages' programs stay out of a match
// here (netplay-match.test.mjs has the match). Run in a network namespace of
// their own (in-test-network).
import test from 'node:test';
import assert from 'node:assert/strict';
import { Browsers, browserTest, firstTab, launch, newTab, openProgram, serveAndLaunch, textOf, waitFor } from './support.mjs';
import { Patience, chooseInvite, connectByCodes, fieldValue, invite, keepOutOfMatch, netplayState, passMessage,
  pasteAnswer, serveWithSignalling, waitForNetplay } from './netplay-support.mjs';

browserTest('two pages meet by link and code, and 50 messages come back in order', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const [a, b] = await connectByCodes(browser, `${server.url}/drox.html`, { linkOnly: true });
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
  console.log(`# ${kind}: round trip over the data channel: median ${trips[25].toFixed(2)} ms, ` +
    `min ${trips[0].toFixed(2)}, max ${trips[49].toFixed(2)}`);
  assert.equal(trips.length, 50);
});

test('a Chromium page and a Firefox page meet, each way round', { skip: Browsers.length < 2 && 'one browser only' },
  async (t) => {
    const { server, browser: chromium } = await serveAndLaunch(t, 'chromium');
    const firefox = await launch('firefox');
    t.after(firefox.close);
    for (const [host, guest] of [[chromium, firefox], [firefox, chromium]]) {
      const a = await openProgram(host, `${server.url}/drox.html`, Patience, await firstTab(host));
      await keepOutOfMatch(a);
      await chooseInvite(a);
      const b = await openProgram(guest, await fieldValue(a, '#netplay-invitation'), Patience, await firstTab(guest));
      await keepOutOfMatch(b);
      await pasteAnswer(a, await fieldValue(b, '#netplay-code'));
      await waitForNetplay(a, 'connected');
      await waitForNetplay(b, 'connected');
      assert.deepEqual(await passMessage(a, b, [4, 5, 6]), [4, 5, 6], `${host.kind} inviting ${guest.kind}`);
      await a.reload();
      await waitForNetplay(b, 'ended');
    }
  });

browserTest('wrong answer codes are refused by name and the right one still connects', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const url = `${server.url}/drox.html`;
  // An answer made for another invitation.
  const [first, other] = await invite(browser, url, { linkOnly: true });
  const otherAnswer = await fieldValue(other, '#netplay-code');
  await other.close();
  await first.reload();
  const [a, b, link] = await invite(browser, url, { linkOnly: true });
  const invitationCode = new URL(link).hash.slice('#invite='.length);
  const answer = await fieldValue(b, '#netplay-code');

  const cases = [
    ['garbled letters', answer.slice(0, 20) + '*' + answer.slice(21), /letters no code has/],
    ['a letter changed', answer.slice(0, 20) + (answer[20] === 'A' ? 'B' : 'A') + answer.slice(21), /cut off or mistyped/],
    ['cut short', answer.slice(0, answer.length - 9), /cut off or mistyped/],
    ['nearly nothing', 'AbC', /too short/],
    ['the invitation itself', invitationCode, /an invitation, not the answer code/],
    ['an answer to another invitation', otherAnswer, /for another invitation/],
  ];
  for (const [what, code, message] of cases) {
    await pasteAnswer(a, code);
    await waitFor(a, () => !document.getElementById('netplay-problem').hidden);
    assert.match(await textOf(a, '#netplay-problem'), message, what);
    assert.equal(await netplayState(a), 'inviting', what);
    await a.$eval('#netplay-problem', (e) => { e.hidden = true; });
  }
  await pasteAnswer(a, answer);
  await waitForNetplay(a, 'connected');
  await waitForNetplay(b, 'connected');
});

browserTest('with a PeerJS server named by the site, the link alone connects; a stale one is refused', async (t, kind) => {
  const { server, browser } = await serveWithSignalling(t, kind);

  const a = await openProgram(browser, `${server.url}/drox.html`, Patience);
  await keepOutOfMatch(a);
  await chooseInvite(a);
  const link = await fieldValue(a, '#netplay-invitation');
  assert.match(link, /#meet=pc-[0-9a-f]{24}$/);
  const b = await openProgram(browser, link, Patience, await newTab(browser));
  await keepOutOfMatch(b);
  await waitForNetplay(a, 'connected');
  await waitForNetplay(b, 'connected');
  assert.deepEqual(await passMessage(a, b, [1, 2, 3]), [1, 2, 3]);

  // A third page with the same link hears that the match is under way, and
  // once the inviting page has gone, that the invitation has expired.
  const c = await openProgram(browser, link, Patience, await newTab(browser));
  await waitForNetplay(c, 'ended');
  assert.match(await textOf(c, '#netplay-message'), /under way with another friend/);
  assert.equal(await netplayState(a), 'connected');
  await a.close();
  const d = await openProgram(browser, link, Patience, await newTab(browser));
  await waitForNetplay(d, 'ended');
  assert.match(await textOf(d, '#netplay-message'), /invitation has expired/);
});
