// The last step of building the site (make web), run on the folder of the
// site once every page, script and program is in it:
// - the icons (favicon.svg and the app's PNGs) from one small picture;
// - sw.js, the service worker that keeps the site for use offline, with the
//   list of the site's files and a version that changes whenever one does;
// - a gzip and a brotli copy beside every file that compresses, for a
//   server that sends precompressed files (make serve, README.md).
// Usage: node finish_site.mjs SITE_DIR SW_TEMPLATE
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync, unlinkSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, deflateSync, gzipSync } from 'node:zlib';

const [site, template] = process.argv.slice(2);
if (!site || !template) throw new Error('usage: node finish_site.mjs SITE_DIR SW_TEMPLATE');

// ---- The icon: a text screen with a cursor, 16x16 ------------------------------------

const Icon = [
  '................',
  '.wwwwwwwwwwwwww.',
  '.wbbbbbbbbbbbbw.',
  '.wbyyyybbyyybbw.',
  '.wbbbbbbbbbbbbw.',
  '.wbccbcccbccbbw.',
  '.wbbbbbbbbbbbbw.',
  '.wbcccbccbbbbbw.',
  '.wbbbbbbbbbbbbw.',
  '.wbccbbbbbbbbbw.',
  '.wbbbbyybbbbbbw.',
  '.wbbbbbbbbbbbbw.',
  '.wwwwwwwwwwwwww.',
  '......wwww......',
  '....wwwwwwww....',
  '................',
];
const Colours = { '.': null, w: [0xaa, 0xaa, 0xaa], b: [0x00, 0x00, 0xaa], y: [0xff, 0xff, 0x55], c: [0x55, 0xff, 0xff] };

function svgIcon() {
  const rects = [];
  Icon.forEach((row, y) => [...row].forEach((c, x) => {
    const rgb = Colours[c];
    if (rgb) rects.push(`<rect x="${x}" y="${y}" width="1" height="1" fill="#${rgb.map((v) => v.toString(16).padStart(2, '0')).join('')}"/>`);
  }));
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" shape-rendering="crispEdges">${rects.join('')}</svg>\n`;
}

const CrcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CrcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
// The icon at `size` pixels (a whole multiple of 16), RGBA, as a PNG.
function pngIcon(size) {
  const k = size / 16;
  const raw = Buffer.alloc(size * (1 + 4 * size));
  for (let y = 0; y < size; ++y) {
    const row = y * (1 + 4 * size);
    for (let x = 0; x < size; ++x) {
      const rgb = Colours[Icon[Math.floor(y / k)][Math.floor(x / k)]];
      if (rgb) raw.set([...rgb, 255], row + 1 + 4 * x);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

writeFileSync(join(site, 'favicon.svg'), svgIcon());
writeFileSync(join(site, 'icon-192.png'), pngIcon(192));
writeFileSync(join(site, 'icon-512.png'), pngIcon(512));

// ---- The service worker ----------------------------------------------------------------

const Compressed = /\.(gz|br)$/;
const files = readdirSync(site).filter((name) => statSync(join(site, name)).isFile() && !Compressed.test(name) &&
  name !== 'sw.js').sort();
const hash = createHash('sha256');
for (const name of files) hash.update(name).update('\0').update(readFileSync(join(site, name)));
const version = hash.digest('hex').slice(0, 16);
writeFileSync(join(site, 'sw.js'), readFileSync(template, 'utf8')
  .replace('@VERSION@', version)
  .replace('@FILES@', JSON.stringify(['./', ...files])));

// ---- Precompressed copies ---------------------------------------------------------------

const AlreadyCompressed = /\.(png|zip|webm|gz|br)$/;
for (const name of [...files, 'sw.js']) {
  if (AlreadyCompressed.test(name)) continue;
  const data = readFileSync(join(site, name));
  const copies = {
    gz: gzipSync(data, { level: 9 }),
    br: brotliCompressSync(data, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: data.length } }),
  };
  for (const [ext, bytes] of Object.entries(copies)) {
    const path = join(site, `${name}.${ext}`);
    if (bytes.length < data.length) writeFileSync(path, bytes);
    else if (existsSync(path)) unlinkSync(path);
  }
}
