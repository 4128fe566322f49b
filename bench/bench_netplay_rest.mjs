// What a page costs while its program waits for a key: alone, and in a
// match with a friend's page whose program waits too (the match at rest).
// Each page in a browser of its own, so that a browser's processes are one
// page's; their CPU from /proc over 10 s, in rounds side by side, Chromium
// and Firefox. Run in a network of its own (tests/web/in-test-network), as
// scripts/run-benchmarks does when build-web/site exists; figures in
// bench/README.md.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { browserCpuSeconds, launch, openProgram, scratchDir, serve, sleep } from '../tests/web/support.mjs';
import { Patience, chooseInvite, connectByCodes, fieldValue, inMatch as matchOn, startPeerServer, waitForNetplay }
  from '../tests/web/netplay-support.mjs';

const Seconds = Number(process.env.PC_BENCH_SECONDS || 10);
const Rounds = Number(process.env.PC_BENCH_ROUNDS || 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function cpuShare(browser) {
  const cpu0 = browserCpuSeconds(browser), from = Date.now();
  await sleep(Seconds * 1000);
  return (100 * (browserCpuSeconds(browser) - cpu0)) / ((Date.now() - from) / 1000);
}

const server = await serve();
for (const kind of (process.env.PC_BROWSERS || 'chromium firefox').split(/[\s,]+/).filter(Boolean)) {
  const alone = [], inMatch = [], friend = [];
  for (let round = 0; round < Rounds; ++round) {
    const one = await launch(kind), two = await launch(kind);
    const solo = await openProgram(one, `${server.url}/gyfedit.html`);
    await solo.keyboard.press(' ');  // past the about box: the editor waits for a key
    await sleep(1000);
    alone.push(await cpuShare(one));
    const [a, b] = await connectByCodes(one, `${server.url}/gyfedit.html`, { other: two });
    for (const page of [a, b]) await waitForNetplay(page, 'connected');
    await sleep(3000);  // the greeting, and both programs' start
    await a.keyboard.press(' ');
    await sleep(2000);
    const [shareA, shareB] = await Promise.all([cpuShare(one), cpuShare(two)]);
    inMatch.push(shareA);
    friend.push(shareB);
    await one.close();
    await two.close();
  }
  const list = (xs) => xs.map((x) => x.toFixed(2)).join(', ');
  console.log(`${kind}: gyfedit waiting for a key, the browser's processes: alone ${median(alone).toFixed(2)} % of a core ` +
    `(${list(alone)}); in a match at rest, the inviting page ${median(inMatch).toFixed(2)} % (${list(inMatch)}), ` +
    `the friend's ${median(friend).toFixed(2)} % (${list(friend)})`);
}
await server.close();

// The same match at rest with a third page watching it (met through a
// PeerJS server, whose watch link the inviting page shows): each of the
// three pages in a browser of its own, one round.
const peers = await startPeerServer();
const scratch = scratchDir();
const settings = join(scratch.dir, 'netplay-settings.json');
writeFileSync(settings, JSON.stringify({ signalling: { host: '127.0.0.1', port: peers.port, path: '/' }, iceServers: [] }));
const signalled = await serve({ '/netplay-settings.json': settings });
for (const kind of (process.env.PC_BROWSERS || 'chromium firefox').split(/[\s,]+/).filter(Boolean)) {
  const browsers = [await launch(kind), await launch(kind), await launch(kind)];
  const a = await openProgram(browsers[0], `${signalled.url}/gyfedit.html`, Patience);
  await chooseInvite(a);
  const b = await openProgram(browsers[1], await fieldValue(a, '#netplay-invitation'), Patience);
  for (const page of [a, b]) await matchOn(page);
  const c = await openProgram(browsers[2], await fieldValue(a, '#netplay-watch'), Patience);
  await waitForNetplay(c, 'connected');
  await a.keyboard.press(' ');
  await sleep(4000);  // the watcher caught up, and the match at rest
  const shares = await Promise.all(browsers.map(cpuShare));
  console.log(`${kind}: the same match at rest with a page watching: the inviting page ${shares[0].toFixed(2)} %, ` +
    `the friend's ${shares[1].toFixed(2)} %, the watcher's ${shares[2].toFixed(2)} %`);
  for (const browser of browsers) await browser.close();
}
await signalled.close();
await peers.close();
scratch.remove();
