// "Record a film" on drox's page: the note while it records, and a WebM
// download that has the picture and the sound, which the browser plays and
// FFmpeg reads.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  browserTest, chooseMenuItem, download, openProgram, scratchDir, serveAndLaunch, shown, sleep, waitFor,
} from './support.mjs';

// Stops the film the page records, which has no data: nothing is
// downloaded, and the note says so.
async function expectNothingSaved(page) {
  await watchDownloads(page);
  await chooseMenuItem(page, 'film');
  await waitFor(page, () => /recorded nothing/.test(document.getElementById('film-note').textContent));
  assert.ok(await shown(page, '#film-note'), 'the note says that nothing was recorded');
  assert.equal(await page.$eval('#film', (e) => e.getAttribute('aria-pressed')), 'false');
  await sleep(300);
  assert.equal(await page.evaluate(() => window.testDownloads.length), 0, 'no empty file is downloaded');
}

// The page's downloads from now on: window.testDownloads, a promise of each one's size.
async function watchDownloads(page) {
  await page.evaluate(() => {
    window.testDownloads = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (!this.download) return click.call(this);
      window.testDownloads.push(fetch(this.href).then((r) => r.arrayBuffer()).then((b) => b.byteLength));
      return undefined;
    };
  });
}

browserTest('a film the browser gives no data for downloads nothing, and the page says so', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await openProgram(browser, `${server.url}/drox.html`);
  // A recorder that never hands over what it recorded.
  await page.evaluate(() => {
    const add = MediaRecorder.prototype.addEventListener;
    MediaRecorder.prototype.addEventListener = function (type, ...rest) {
      return type === 'dataavailable' ? undefined : add.call(this, type, ...rest);
    };
  });
  await chooseMenuItem(page, 'film');
  await sleep(1200);
  await expectNothingSaved(page);
  assert.deepEqual(page.problems, []);
});

browserTest('a film of the page downloads as a WebM with picture and sound that plays', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const { server, browser } = await serveAndLaunch(t, kind);
  const page = await openProgram(browser, `${server.url}/drox.html`);
  await page.keyboard.press('x');  // a key on the page lets its sound start
  // Headless Firefox without a sound server has no sound to film (support.mjs).
  await waitFor(page, () => pcWeb.audio.running || pcWeb.audio.noOutput);
  const sounding = await page.evaluate(() => pcWeb.audio.running);
  assert.ok(sounding || kind === 'firefox', 'Chromium plays the sound');
  assert.ok(!await shown(page, '#film-note'));

  await chooseMenuItem(page, 'film');
  assert.equal(await page.$eval('#film', (e) => e.getAttribute('aria-pressed')), 'true');
  assert.ok(await shown(page, '#film-note'), 'the page says it records');
  await sleep(2500);  // drox's title, its captions drawn and its tone sounding
  // Headless Firefox without a sound output mostly records nothing (its
  // MediaRecorder gives no data for the canvas): the page then says so and
  // downloads nothing, never an empty file. The film's content is checked
  // where the browser records sound.
  if (!sounding) {
    await watchDownloads(page);
    await chooseMenuItem(page, 'film');
    await waitFor(page, () => window.testDownloads.length > 0 ||
      /recorded nothing/.test(document.getElementById('film-note').textContent));
    const sizes = await page.evaluate(() => Promise.all(window.testDownloads));
    assert.ok(sizes.every((size) => size > 0), `no empty film: ${sizes}`);
    return;
  }
  const film = await download(page, () => chooseMenuItem(page, 'film'));
  assert.match(film.name, /^drox-\d{8}-\d{6}\.webm$/);
  assert.ok(!await shown(page, '#film-note'));
  const path = join(scratch.dir, film.name);
  writeFileSync(path, film.bytes);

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
