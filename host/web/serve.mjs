// make serve: the built site (build-web/site) on PORT, and beside it on
// PEER_PORT the PeerJS signalling server of the npm package `peer`, which the
// site's netplay-settings.json is served as naming: "Play with a friend"
// then connects with one click. Both listen on BIND (127.0.0.1 unless given;
// 0.0.0.0 lets the machines of a local network in).
//
//   node host/web/serve.mjs SITE_DIR [PORT] [PEER_PORT] [BIND]
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import httpServer from 'http-server';
import { PeerServer } from 'peer';

const [site = 'build-web/site', port = '8000', peerPort = String(Number(port) + 1), bind = '127.0.0.1'] = process.argv.slice(2);
const root = resolve(site);

// The site's settings, with this signalling server where they name none.
function settings() {
  let s = {};
  try { s = JSON.parse(readFileSync(join(root, 'netplay-settings.json'), 'utf8')); } catch (e) { /* none */ }
  if (!s.signalling) s.signalling = { port: Number(peerPort), path: '/' };
  return JSON.stringify(s);
}

// The files as http-server serves them (the precompressed ones where the
// browser takes them), and the settings above in place of the site's.
const server = httpServer.createServer({
  root, cache: -1, gzip: true, brotli: true, showDir: 'false',
  before: [(req, res) => {
    if (new URL(req.url, 'http://x').pathname !== '/netplay-settings.json') {
      res.emit('next');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
    res.end(settings());
  }],
});

PeerServer({ host: bind, port: Number(peerPort), path: '/' }, () => {
  server.listen(Number(port), bind, () => {
    console.log(`Serving ${site} at http://${bind}:${port}/ with the PeerJS signalling server on port ${peerPort} ` +
      '(Ctrl+C ends both)');
  });
});
