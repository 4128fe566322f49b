// Installed and offline: once a page of the site has been loaded, the
// service worker keeps every file, so the programs, the pages and the folder
// work with the server gone. A new version of the site is taken at the next
// start (every page of the site closed), never under a page that runs: each
// page's files come from one version.
import assert from 'node:assert/strict';
import { cpSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  browserTest, firstTab, folderFile, launch, newTab, openProgram, scratchDir, serve, serveAndLaunch, siteDir, sleep,
  waitFor,
} from './support.mjs';

// Waits until the site's service worker is active and has kept the site.
async function kept(page) {
  await waitFor(page, async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return registration && registration.active && registration.active.state === 'activated';
  }, undefined, 20000);
}

browserTest('once loaded, the site starts with the server gone: programs, pages and the folder', async (t, kind) => {
  const { server, browser } = await serveAndLaunch(t, kind);
  let page = await openProgram(browser, `${server.url}/gyfedit.html`);
  await kept(page);
  await page.evaluate(() => pcWeb.files.add('kept.gyf', new Uint8Array(4000).fill(5)));
  await server.close();

  page = await openProgram(browser, `${server.url}/gyfedit.html`);
  assert.deepEqual(await folderFile(page, 'kept.gyf'), new Array(4000).fill(5));
  for (const [address, program] of [['drox.html', 'drox'], ['gyfview.html?file=kept.gyf', 'gyfview']]) {
    page = await openProgram(browser, `${server.url}/${address}`);
    assert.equal(await page.evaluate(() => pcWeb.program), program);
  }
  page = await firstTab(browser);
  await page.goto(`${server.url}/`);
  assert.match(await page.title(), /drox, gyfedit and gyfview/);
  assert.deepEqual(page.problems, []);
});

browserTest('a new version of the site waits for the next start', async (t, kind) => {
  const scratch = scratchDir();
  t.after(scratch.remove);
  const root = join(scratch.dir, 'site');
  cpSync(siteDir, root, { recursive: true });
  const server = await serve({}, { root });
  t.after(server.close);
  const browser = await launch(kind);
  t.after(browser.close);
  const style = (page) => page.evaluate(() => fetch('pc-web.css').then((r) => r.text()));

  let page = await openProgram(browser, `${server.url}/gyfedit.html`);
  await kept(page);
  page = await openProgram(browser, `${server.url}/gyfedit.html`, 20000, page);  // now under the worker

  // A new build of the site: one file, and so the worker's version, changed
  // (their compressed copies gone, so the server sends the new bytes).
  for (const name of ['pc-web.css', 'sw.js']) for (const ext of ['.gz', '.br']) rmSync(join(root, name + ext), { force: true });
  writeFileSync(join(root, 'pc-web.css'), `${readFileSync(join(root, 'pc-web.css'), 'utf8')}\n/* the new version */\n`);
  const worker = readFileSync(join(root, 'sw.js'), 'utf8');
  writeFileSync(join(root, 'sw.js'), worker.replace(/const Version = '([0-9a-f]+)'/, "const Version = '$1-new'"));

  // The page that runs, and one started beside it, stay on the old version;
  // the page says that a new one is ready.
  const beside = await openProgram(browser, `${server.url}/gyfview.html`, 20000, await newTab(browser));
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  await waitFor(page, async () => (await navigator.serviceWorker.getRegistration()).waiting !== null, undefined, 20000);
  assert.doesNotMatch(await style(page), /the new version/);
  assert.doesNotMatch(await style(beside), /the new version/);
  await waitFor(page, () => !document.getElementById('update-note').hidden);

  // Every page of the site closed, the next start has it. The browser
  // activates the waiting version a moment after the last page went: a
  // page started before that is still an old one's start, closed again.
  await beside.close();
  let fresh = false;
  for (let tries = 0; tries < 40 && !fresh; ++tries) {
    const blank = await newTab(browser);
    await page.close();
    await sleep(250);
    page = await openProgram(browser, `${server.url}/gyfedit.html`, 20000, blank);
    fresh = (await style(page)).includes('the new version');
  }
  assert.ok(fresh, 'the next start has the new version');
  assert.deepEqual(page.problems, []);
});
