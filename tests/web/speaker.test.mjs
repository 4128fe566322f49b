// The speaker in the browser: the tones gyfedit sounds (the click of the
// right button, the error box's two tones) are scheduled on the audio clock
// at the timer's frequencies, for the lengths dosrun measures for the same
// input, starting right after the input that caused them; the sound starts
// at the first key, with a hint until then.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  browserTest, cellPoint, openProgram, runDosrun, scratchDir, serveAndLaunch, shown, sleep, textOf, waitFor,
} from './support.mjs';

const TickMs = 65536 * 1000 / 1193182;  // a BIOS tick: the programs time their tones in ticks

// [hz, ms] of each tone in a speaker log of dosrun ("time hz" or "time off" lines).
function dosrunTones(text) {
  const lines = text.trim().split('\n').map((l) => l.trim().split(/\s+/));
  const tones = [];
  lines.forEach(([time, what], i) => {
    if (what === 'off' || i + 1 >= lines.length) return;
    tones.push([Number(what), Number(lines[i + 1][0]) - Number(time)]);
  });
  return tones;
}

function pageTones(log) {
  const tones = [];
  log.forEach((e, i) => {
    if (e.divisor === 0 || i + 1 >= log.length) return;
    tones.push({ hz: Math.round(1193182 / e.divisor), ms: log[i + 1].pageMs - e.pageMs, at: e.pageMs,
      scheduled: (log[i + 1].when - e.when) * 1000 });
  });
  return tones;
}

browserTest('gyfedit\'s tones at their frequencies and lengths, after the input that asks for them', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const log = join(scratch.dir, 'speaker.log');
  runDosrun(['-C', scratch.dir, '-e', 'key Space; wait 300; mouse 40 12; click right; wait 500; key F3; ' +
    'text "nothere.gyf\\n"; wait 1000; key Space; key F10', '--speaker', log, 'gyfedit']);
  const expected = dosrunTones(readFileSync(log, 'utf8'));
  assert.deepEqual(expected.map(([hz]) => hz), [100, 200, 150]);

  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await openProgram(browser, `${server.url}/gyfedit.html`);

  assert.ok(await shown(page, '#sound-hint'), 'the hint asks for a key before the sound can start');
  await page.keyboard.press(' ');
  // Headless Firefox on a machine without a sound server has no output:
  // there the hint says so, and the tones are checked as the host gave them.
  await waitFor(page, () => pcWeb.audio.running || pcWeb.audio.noOutput);
  const sounding = await page.evaluate(() => pcWeb.audio.running);
  if (sounding) {
    assert.ok(!await shown(page, '#sound-hint'));
  } else {
    assert.equal(kind, 'firefox', 'Chromium plays the sound');
    assert.equal(await textOf(page, '#sound-hint .none'), 'This browser plays no sound here');
    assert.ok(await shown(page, '#sound-hint .none'));
  }
  await sleep(300);

  const p = await cellPoint(page, 40, 12);
  await page.mouse.move(p.x, p.y);
  // The moment the page takes the click, stamped in the page itself: the
  // test's own messages to the browser may come late on a crowded machine,
  // the program's answer to the click may not.
  await page.evaluate(() => {
    window.testClickAt = null;
    addEventListener('pointerdown', () => { window.testClickAt ??= performance.now(); }, { capture: true });
  });
  await page.mouse.click(p.x, p.y, { button: 'right' });
  await sleep(500);
  await page.keyboard.press('F3');
  await page.keyboard.type('nothere.gyf\n', { delay: 20 });
  await waitFor(page, () => pcWeb.audio.log.length >= 6, undefined, 5000);

  const tones = pageTones(await page.evaluate(() => pcWeb.audio.log));
  assert.deepEqual(tones.map((x) => x.hz), expected.map(([hz]) => hz));
  tones.forEach((tone, i) => {
    // Tone lengths are counted in ticks whose phase differs between runs, and
    // a crowded machine may wake the page a little late.
    assert.ok(Math.abs(tone.ms - expected[i][1]) <= TickMs + 40, `tone ${i}: ${tone.ms} ms, dosrun ${expected[i][1]} ms`);
    // On the audio clock for as long, unless the page fell behind the audio
    // output on a crowded machine and moved the tone to keep it in time.
    if (sounding) assert.ok(Math.abs(tone.scheduled - tone.ms) < 10, `tone ${i} scheduled for ${tone.scheduled} ms of ${tone.ms}`);
  });
  const clickAt = await page.evaluate(() => window.testClickAt);
  // The tone's moment is the worker's clock on the page's, each as precise
  // as the browser lets a page be (Firefox rounds them to a millisecond).
  assert.ok(clickAt !== null && tones[0].at >= clickAt - 2, `the click's tone came ${clickAt - tones[0].at} ms before the click`);
  assert.ok(tones[0].at - clickAt < 100, `the click's tone came ${tones[0].at - clickAt} ms after the click`);
  assert.deepEqual(page.problems, []);
});

// The audio context sleeps once the speaker has been off for a while (a
// silent context costs the browser its audio threads) and wakes for the next
// key, click or tone: the click's tone sounds whole, and a tone that finds
// it asleep is kept, with what follows, and played from its own moment,
// late by no more than what waking took beyond the lead. Where the browser
// has no sound output (headless Firefox without a sound server) the context
// that never ran is given up.
browserTest('the sound sleeps in a silence and wakes for the next tone, which sounds whole', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await openProgram(browser, `${server.url}/gyfedit.html`);
  await page.keyboard.press(' ');
  await waitFor(page, () => pcWeb.audio.running || pcWeb.audio.noOutput);
  if (!await page.evaluate(() => pcWeb.audio.running)) {
    assert.equal(kind, 'firefox', 'Chromium plays the sound');
    await waitFor(page, () => pcWeb.audio.gaveUp && pcWeb.audio.context === null, undefined, 15000);
    assert.ok(await shown(page, '#sound-hint .none'));
    return;
  }
  const asleep = () => pcWeb.audio.asleep && pcWeb.audio.context.state === 'suspended';
  await waitFor(page, asleep, undefined, 15000);
  assert.ok(!await shown(page, '#sound-hint'), 'a sleeping context is still sound turned on');

  // The click wakes it before the program answers with its tone.
  const p = await cellPoint(page, 40, 12);
  const before = await page.evaluate(() => pcWeb.audio.log.length);
  await page.mouse.click(p.x, p.y, { button: 'right' });
  await waitFor(page, (n) => pcWeb.audio.log.length >= n + 2, before, 5000);
  const [on, off] = await page.evaluate((n) => pcWeb.audio.log.slice(n, n + 2), before);
  assert.equal(on.divisor, 11931);
  assert.ok(on.when !== null && off.when !== null, 'the tone was scheduled');
  assert.ok(Math.abs((off.when - on.when) * 1000 - (off.pageMs - on.pageMs)) < 10,
    `the tone scheduled for ${(off.when - on.when) * 1000} ms of ${off.pageMs - on.pageMs}`);

  // A tone the program sounds while the context sleeps (no key or click
  // before it), given here straight to the page's speaker.
  await waitFor(page, asleep, undefined, 15000);
  const tone = await page.evaluate(async () => {
    const audio = pcWeb.audio, n = audio.log.length, at = performance.now();
    audio.speaker(at, 5966, 1193182 / 5966, 0.5, true);
    audio.speaker(at + 60, 0, 0, 0, false);
    await new Promise((ok) => { const check = () => (audio.log[n + 1].when !== null ? ok() : setTimeout(check, 10)); check(); });
    return { entries: audio.log.slice(n, n + 2), wokenIn: audio.wokenIn, state: audio.context.state };
  });
  const [start, end] = tone.entries;
  assert.equal(tone.state, 'running');
  assert.ok(Math.abs((end.when - start.when) * 1000 - 60) < 1, `the tone lasts ${(end.when - start.when) * 1000} ms of 60`);
  // Late only by what waking took beyond the lead (5 ms of it kept), and a
  // render quantum of the audio clock.
  assert.ok(start.late <= Math.max(0, tone.wokenIn - 25) + 3, `${start.late} ms late after a wake of ${tone.wokenIn} ms`);
  assert.deepEqual(page.problems, []);
});
