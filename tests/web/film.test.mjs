// "Record a film" on drox's page: the note while it records, and a WebM
// download that has the picture and the sound, which the browser plays and
// FFmpeg reads.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { openProgram, serveAndLaunch, sleep } from './support.mjs';

test('a film of the page downloads as a WebM with picture and sound that plays', async (t) => {
  const { server, browser } = await serveAndLaunch(t);
  const page = await openProgram(browser.context, `${server.url}/drox.html`);
  await page.keyboard.press('x');  // a key on the page lets its sound start
  await page.waitForFunction(() => pcWeb.audio.running);
  assert.ok(await page.isHidden('#film-note'));

  await page.click('#film');
  assert.equal(await page.getAttribute('#film', 'aria-pressed'), 'true');
  assert.ok(await page.isVisible('#film-note'), 'the page says it records');
  await sleep(2500);  // drox's title, its captions drawn and its tone sounding
  const download = page.waitForEvent('download');
  await page.click('#film');
  const film = await download;
  assert.match(film.suggestedFilename(), /^drox-\d{8}-\d{6}\.webm$/);
  assert.ok(await page.isHidden('#film-note'));
  const path = await film.path();

  const streams = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,width,height',
    '-of', 'csv=p=0', path], { encoding: 'utf8' }).trim().split('\n').sort();
  assert.deepEqual(streams.map((s) => s.split(',')[0]), ['audio', 'video']);
  // The title's tone is in it, at the speaker's level.
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', path, '-f', 'f32le', '-ac', '1', '-'], { maxBuffer: 1 << 28 });
  const samples = new Float32Array(raw.buffer, raw.byteOffset, Math.floor(raw.length / 4));
  const loudest = samples.reduce((m, x) => Math.max(m, Math.abs(x)), 0);
  assert.ok(loudest > 0.1, `the film's sound peaks at ${loudest}`);

  // The browser plays it back: its picture is the canvas's size.
  const bytes = readFileSync(path).toString('base64');
  const played = await page.evaluate(async (b64) => {
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const video = document.createElement('video');
    video.muted = true;
    video.src = URL.createObjectURL(new Blob([data], { type: 'video/webm' }));
    await new Promise((ok, fail) => {
      video.addEventListener('loadeddata', ok, { once: true });
      video.addEventListener('error', () => fail(new Error('the film does not play')), { once: true });
    });
    await video.play();
    await new Promise((ok) => setTimeout(ok, 300));
    return { width: video.videoWidth, height: video.videoHeight, time: video.currentTime,
      canvas: [document.getElementById('screen').width, document.getElementById('screen').height] };
  }, bytes);
  assert.deepEqual([played.width, played.height], played.canvas);
  assert.ok(played.time > 0, 'it plays on');
  assert.deepEqual(page.problems, []);
});
