// make serve: the built site (build-web/site) on PORT, and beside it on
// PEER_PORT the PeerJS signalling server of the npm package `peer`, which the
// site's netplay-settings.json is served as naming: "Play with a friend"
// then connects with one click. Both listen on BIND (127.0.0.1 unless given;
// 0.0.0.0 lets the machines of a local network in).
//
//   node host/web/serve.mjs SITE_DIR [PORT] [PEER_PORT] [BIND]
import { createServer } from 'node:http';
import { createReadStream, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { PeerServer } from 'peer';

const [site = 'build-web/site', port = '8000', peerPort = String(Number(port) + 1), bind = '127.0.0.1'] = process.argv.slice(2);
const root = resolve(site);

const Types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.json': 'application/json', '.wasm': 'application/wasm', '.png': 'image/png', '.gyf': 'application/octet-stream',
};

// The site's settings, with this signalling server where they name none.
function settings() {
  let s = {};
  try { s = JSON.parse(readFileSync(join(root, 'netplay-settings.json'), 'utf8')); } catch (e) { /* none */ }
  if (!s.signalling) s.signalling = { port: Number(peerPort), path: '/' };
  return JSON.stringify(s);
}

const server = createServer((req, res) => {
  let path;
  try { path = decodeURIComponent(new URL(req.url, 'http://x').pathname); } catch (e) { path = null; }
  if (path === '/netplay-settings.json') {
    res.writeHead(200, { 'Content-Type': Types['.json'], 'Cache-Control': 'no-store' }).end(settings());
    return;
  }
  const file = path === null ? null : normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
  let found = false;
  try { found = file !== null && file.startsWith(root + sep) && statSync(file).isFile(); } catch (e) { /* missing */ }
  if (!found) {
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    return;
  }
  res.writeHead(200, { 'Content-Type': Types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
  createReadStream(file).pipe(res);
});

PeerServer({ host: bind, port: Number(peerPort), path: '/' }, () => {
  server.listen(Number(port), bind, () => {
    console.log(`Serving ${site} at http://${bind}:${port}/ with the PeerJS signalling server on port ${peerPort} ` +
      '(Ctrl+C ends both)');
  });
});
