// "Play with a friend" between two pages of one headless browser (Chromium, then Firefox) on this
// machine (the site of make web, in a network namespace of its own:
// tests/web/in-test-network): the lengths of the invitation link and the
// answer code, the time from the answer pasted to the channel open, and the
// round trip of a small message over the data channel; and during a match
// of two gyfedit pages, the delay the match adds to each key beside the
// round trip it measures, and the bytes a second between the pages. Run by
// scripts/run-benchmarks when build-web/site exists; figures in bench/README.md.
import { launch, serve } from '../tests/web/support.mjs';
import { connectByCodes, fieldValue, invite, pasteAnswer, waitForNetplay } from '../tests/web/netplay-support.mjs';

const Messages = 500;
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))];

const MatchSeconds = 20;
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// A gyfedit match with a key from each side every 200 ms: the delay and the
// round trip the match shows, read each second, and the bytes each way.
async function match(browser, kind) {
  const [a, b] = await connectByCodes(browser, `${server.url}/gyfedit.html`);
  for (const page of [a, b]) await waitForNetplay(page, 'connected');
  await sleep(3000);  // the greeting, and the program's start
  const bytes = () => a.evaluate(() => [pcNetplay.link.sentBytes, pcNetplay.link.receivedBytes]);
  const [sent0, received0] = await bytes();
  const delays = [], trips = [];
  const from = Date.now();
  for (let i = 0; Date.now() - from < MatchSeconds * 1000; ++i) {
    await a.keyboard.press('a');
    await b.keyboard.press('b');
    await sleep(200);
    if (i % 5 !== 4) continue;
    const note = await a.evaluate(() => pcNetplay.note || '');
    const m = /delay (\d+) ms, round trip (\d+) ms/.exec(note);
    if (m) { delays.push(Number(m[1])); trips.push(Number(m[2])); }
  }
  const seconds = (Date.now() - from) / 1000;
  const [sent1, received1] = await bytes();
  console.log(`${kind}: match: added input delay median ${quantile(delays, 0.5)} ms (worst ${quantile(delays, 1)}), ` +
    `round trip median ${quantile(trips, 0.5)} ms (worst ${quantile(trips, 1)}), ${delays.length} readings`);
  console.log(`${kind}: match: ${((sent1 - sent0) / seconds).toFixed(0)} bytes a second sent, ` +
    `${((received1 - received0) / seconds).toFixed(0)} received, two keys every 200 ms`);
  await b.close();
  await a.close();
}

const server = await serve();
for (const kind of ['chromium', 'firefox']) {
  const browser = await launch(kind);
  const opens = [];
  let sizes;
  for (let round = 0; round < 5; ++round) {
    const [a, b, link] = await invite(browser, `${server.url}/drox.html`, { linkOnly: true });
    const code = await fieldValue(b, '#netplay-code');
    sizes = { link: link.length - link.indexOf('#'), code: code.length };
    const from = Date.now();
    await pasteAnswer(a, code);
    for (const page of [a, b]) await waitForNetplay(page, 'connected');
    opens.push(Date.now() - from);
    if (round === 4) {
      await b.evaluate(() => { pcNetplay.link.onmessage = (bytes) => pcNetplay.link.send(bytes); });
      const trips = await a.evaluate(async (n) => {
        const link = pcNetplay.link;
        const times = [];
        const message = new Uint8Array(16);
        for (let i = 0; i < n; ++i) {
          const sent = performance.now();
          await new Promise((ok) => { link.onmessage = ok; link.send(message); });
          times.push(performance.now() - sent);
        }
        return times;
      }, Messages);
      console.log(`${kind}: round trip of a 16-byte message (${Messages}): median ${quantile(trips, 0.5).toFixed(2)} ms, ` +
        `90 % ${quantile(trips, 0.9).toFixed(2)} ms, worst ${quantile(trips, 1).toFixed(2)} ms`);
    }
    await b.close();
    await a.reload();
  }
  console.log(`${kind}: invitation: the link's fragment ${sizes.link} characters, the answer code ${sizes.code}`);
  console.log(`${kind}: answer pasted to channel open: median ${quantile(opens, 0.5)} ms of 5`);
  await match(browser, kind);
  await browser.close();
}
await server.close();
