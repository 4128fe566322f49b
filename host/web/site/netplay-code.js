// The invitation and the answer as short text: what a player passes to the
// other (the invitation in a link, the answer as a code pasted back) when no
// signalling server carries them. Of a session description only what the two
// browsers need to meet is kept (the ICE name and password, the certificate's
// fingerprint, the DTLS role and the candidates), packed as bytes with a
// check, and written in base64url; the description is built again around it.
// An answer also holds a check of the invitation it answers, so that a code
// meant for another invitation is refused by name.

const FormatVersion = 1;
export const Kind = { Invitation: 1, Answer: 2 };

// Why a code was refused, in the words the page shows.
export class CodeError extends Error {}
// Bytes that do not hold what a code holds.
class Malformed extends Error {}

const CandidateTypes = ['host', 'srflx', 'prflx', 'relay'];
const Address = { IPv4: 0, IPv6: 1, Mdns: 2, Name: 3 };
const Setups = ['actpass', 'active', 'passive'];

function field(sdp, name) {
  const m = sdp.match(new RegExp(`^a=${name}:(.*)$`, 'm'));
  return m ? m[1].trim() : null;
}

// ---- Bytes in and out ------------------------------------------------------------

class Writer {
  constructor() { this.bytes = []; }
  u8(v) { this.bytes.push(v & 0xff); }
  u16(v) { this.u8(v >> 8); this.u8(v); }
  u32(v) { this.u16(v >>> 16); this.u16(v & 0xffff); }
  raw(a) { for (const b of a) this.u8(b); }
  text(s) {
    const a = new TextEncoder().encode(s);
    if (a.length > 255) throw new Error(`too long for a code: ${s}`);
    this.u8(a.length);
    this.raw(a);
  }
}

class Reader {
  constructor(bytes) { this.bytes = bytes; this.at = 0; }
  need(n) { if (this.at + n > this.bytes.length) throw new Malformed(); }
  u8() { this.need(1); return this.bytes[this.at++]; }
  u16() { return (this.u8() << 8) | this.u8(); }
  u32() { return ((this.u16() << 16) | this.u16()) >>> 0; }
  raw(n) { this.need(n); const a = this.bytes.slice(this.at, this.at + n); this.at += n; return a; }
  text() { return new TextDecoder().decode(this.raw(this.u8())); }
}

const hex = (a) => Array.from(a, (b) => b.toString(16).padStart(2, '0')).join('');
const unhex = (s) => Uint8Array.from(s.match(/../g) || [], (h) => parseInt(h, 16));

function writeAddress(w, address) {
  const v4 = address.match(/^(\d+)\.(\d+)\.(\d+)\.(\d+)$/);
  const mdns = address.match(/^([0-9a-f]{8})-([0-9a-f]{4})-([0-9a-f]{4})-([0-9a-f]{4})-([0-9a-f]{12})\.local$/i);
  if (v4) {
    w.u8(Address.IPv4);
    w.raw(v4.slice(1).map(Number));
  } else if (address.includes(':')) {
    w.u8(Address.IPv6);
    w.raw(ipv6Bytes(address));
  } else if (mdns) {
    w.u8(Address.Mdns);
    w.raw(unhex(mdns.slice(1).join('')));
  } else {
    w.u8(Address.Name);
    w.text(address);
  }
}

function readAddress(r) {
  switch (r.u8()) {
    case Address.IPv4: return Array.from(r.raw(4)).join('.');
    case Address.IPv6: return ipv6Text(r.raw(16));
    case Address.Mdns: {
      const h = hex(r.raw(16));
      return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}.local`;
    }
    case Address.Name: return r.text();
    default: throw new Malformed();
  }
}

function ipv6Bytes(text) {
  const [head, tail] = text.includes('::') ? text.split('::') : [text, null];
  const part = (s) => (s ? s.split(':') : []);
  const groups = tail === null ? part(head) : [...part(head), ...Array(8 - part(head).length - part(tail).length).fill('0'), ...part(tail)];
  const out = [];
  for (const g of groups) { const v = parseInt(g, 16); out.push(v >> 8, v & 0xff); }
  return out;
}

function ipv6Text(bytes) {
  const groups = [];
  for (let i = 0; i < 16; i += 2) groups.push(((bytes[i] << 8) | bytes[i + 1]).toString(16));
  return groups.join(':');
}

// ---- base64url and the check --------------------------------------------------------

function toBase64Url(bytes) {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const clean = text.replace(/\s+/g, '');
  if (!/^[A-Za-z0-9_-]*$/.test(clean)) throw new Malformed();
  const s = atob(clean.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (clean.length % 4)) % 4));
  return Uint8Array.from(s, (c) => c.charCodeAt(0));
}

async function digest(bytes) {
  return new Uint8Array(await crypto.subtle.digest('SHA-256', new Uint8Array(bytes)));
}

const CheckBytes = 3;
const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

// What ties an answer to its invitation: the invitation's ICE name and password.
async function invitationMark(ufrag, pwd) {
  return (await digest(new TextEncoder().encode(`${ufrag}:${pwd}`))).slice(0, CheckBytes);
}

// ---- Descriptions and codes ------------------------------------------------------------

// The parts of a session description a code carries: {ufrag, pwd, fingerprint
// (bytes), setup, candidates: [{type, address, port, priority}]}. Only UDP
// candidates are kept: ICE over TCP is left to a TURN server.
export function describe(sdp) {
  const ufrag = field(sdp, 'ice-ufrag');
  const pwd = field(sdp, 'ice-pwd');
  const setup = field(sdp, 'setup');
  const fingerprints = [...sdp.matchAll(/^a=fingerprint:(\S+) (\S+)$/gm)];
  const sha256 = fingerprints.find((m) => m[1].toLowerCase() === 'sha-256');
  const fingerprint = sha256 ? unhex(sha256[2].replace(/:/g, '')) : [];
  if (!ufrag || !pwd || fingerprint.length !== 32 || !Setups.includes(setup)) {
    throw new Error('a session description without ICE or DTLS');
  }
  const candidates = [];
  for (const m of sdp.matchAll(/^a=candidate:\S+ (\d+) (\S+) (\d+) (\S+) (\d+) typ (\S+)/gm)) {
    if (m[1] !== '1' || m[2].toLowerCase() !== 'udp' || !CandidateTypes.includes(m[6])) continue;
    candidates.push({ priority: Number(m[3]), address: m[4], port: Number(m[5]), type: m[6] });
  }
  return { ufrag, pwd, fingerprint, setup, candidates };
}

// The session description of a data channel around `parts`.
export function sessionDescription(parts) {
  const fingerprint = hex(parts.fingerprint).toUpperCase().match(/../g).join(':');
  const session = `${Date.now()}${Math.floor(Math.random() * 1e6)}`.slice(0, 18);
  const lines = [
    'v=0', `o=- ${session} 2 IN IP4 127.0.0.1`, 's=-', 't=0 0', 'a=group:BUNDLE 0', 'a=msid-semantic: WMS',
    'm=application 9 UDP/DTLS/SCTP webrtc-datachannel', 'c=IN IP4 0.0.0.0',
    ...parts.candidates.map((c, i) => `a=candidate:${i + 1} 1 udp ${c.priority} ${c.address} ${c.port} typ ${c.type}` +
      (c.type === 'host' ? '' : ' raddr 0.0.0.0 rport 0')),
    'a=end-of-candidates',
    `a=ice-ufrag:${parts.ufrag}`, `a=ice-pwd:${parts.pwd}`,
    `a=fingerprint:sha-256 ${fingerprint}`, `a=setup:${parts.setup}`, 'a=mid:0',
    'a=sctp-port:5000', 'a=max-message-size:262144',
  ];
  return lines.join('\r\n') + '\r\n';
}

// The code of a local description: an invitation, or the answer to the
// invitation `answering` (the invitation's parts).
export async function encode(kind, sdp, answering = null) {
  const parts = describe(sdp);
  const w = new Writer();
  w.u8((FormatVersion << 4) | kind);
  if (kind === Kind.Answer) w.raw(await invitationMark(answering.ufrag, answering.pwd));
  w.text(parts.ufrag);
  w.text(parts.pwd);
  w.raw(parts.fingerprint);
  w.u8(Setups.indexOf(parts.setup));
  const candidates = parts.candidates.slice(0, 255);
  w.u8(candidates.length);
  for (const c of candidates) {
    w.u8(CandidateTypes.indexOf(c.type));
    writeAddress(w, c.address);
    w.u16(c.port);
    w.u32(c.priority);
  }
  w.raw((await digest(w.bytes)).slice(0, CheckBytes));
  return toBase64Url(w.bytes);
}

// The parts a code holds, checked to be of `kind` (and, for an answer, to
// answer the invitation `answering`); a CodeError says why not.
export async function decode(kind, text, answering = null) {
  const what = kind === Kind.Answer ? 'an answer code' : 'an invitation';
  let bytes;
  try {
    bytes = fromBase64Url(text);
  } catch (e) {
    throw new CodeError(`This is not ${what}: it holds letters no code has.`);
  }
  if (bytes.length < 2 + CheckBytes) throw new CodeError(`This is not ${what}: it is too short (cut off?).`);
  const body = bytes.slice(0, bytes.length - CheckBytes);
  if (!same((await digest(body)).slice(0, CheckBytes), bytes.slice(bytes.length - CheckBytes))) {
    throw new CodeError(`This is not ${what}: it is cut off or mistyped.`);
  }
  const r = new Reader(body);
  const head = r.u8();
  if (head >> 4 !== FormatVersion) throw new CodeError(`This ${what.replace(/^an? /, '')} is of another version of the site.`);
  if ((head & 0xf) !== kind) {
    throw new CodeError(kind === Kind.Answer ? 'This is an invitation, not the answer code of your friend.'
      : 'This is an answer code, not an invitation.');
  }
  try {
    if (kind === Kind.Answer && !same(r.raw(CheckBytes), await invitationMark(answering.ufrag, answering.pwd))) {
      throw new CodeError('This answer code is for another invitation.');
    }
    const parts = { ufrag: r.text(), pwd: r.text(), fingerprint: r.raw(32), setup: Setups[r.u8()], candidates: [] };
    if (!parts.setup) throw new Malformed();
    for (let n = r.u8(); n > 0; --n) {
      const type = CandidateTypes[r.u8()];
      if (!type) throw new Malformed();
      parts.candidates.push({ type, address: readAddress(r), port: r.u16(), priority: r.u32() });
    }
    return parts;
  } catch (e) {
    if (!(e instanceof Malformed)) throw e;
    throw new CodeError(`This is not ${what}: it does not hold what one holds.`);
  }
}
