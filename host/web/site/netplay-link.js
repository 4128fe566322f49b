// The connection to a friend's page: one reliable, ordered WebRTC data
// channel of bytes. Two ways to set it up: by text the players pass on (the
// invitation in a link, the answer as a code; netplay-code.js), or through a
// PeerJS signalling server, where the site names one. Either way the result
// is a Link: bytes out, bytes in, and one end with the reason.

import { CodeError, Kind, decode, encode, sessionDescription } from './netplay-code.js';

// Why a link ended, as the page says it.
export const Ended = {
  Left: 'Your friend has left the match.',
  Lost: 'The connection to your friend was lost.',
  NoConnection: 'The two browsers could not reach each other (on different networks the site needs a STUN or TURN server).',
  Signalling: 'The signalling server could not be reached.',
  NoSuchInvitation: 'The invitation has expired: the friend who made it has closed the page or left.',
  Flood: 'The other page sent far more than a match ever does, and the link to it was closed.',
};

// How long the ICE agent may look for candidates before the code is made of
// those it has; STUN and TURN answers come well within it.
const GatherLimitMs = 5000;
// How long a connection may stay broken before it counts as lost (ICE says
// "disconnected" after a few seconds without an answer and can recover).
const DisconnectedLimitMs = 6000;
// How long the two browsers have to meet once both descriptions are set.
const ConnectLimitMs = 30000;

export class Link {
  // `channel` is an RTCDataChannel (open or opening), `connection` its
  // RTCPeerConnection; `extra` is closed with them.
  constructor(channel, connection, extra = null) {
    this.channel = channel;
    this.connection = connection;
    this.extra = extra;
    this.onmessage = null;   // (Uint8Array) => void
    this.onend = null;       // (reason) => void, once
    this.ended = null;       // the reason, once ended
    this.sentBytes = 0;
    this.receivedBytes = 0;
    channel.binaryType = 'arraybuffer';
    channel.addEventListener('message', (e) => {
      const bytes = typeof e.data === 'string' ? new TextEncoder().encode(e.data) : new Uint8Array(e.data);
      this.receivedBytes += bytes.length;
      if (this.onmessage && !this.ended) this.onmessage(bytes);
    });
    channel.addEventListener('close', () => this.end(Ended.Left));
    let broken = null;
    connection.addEventListener('iceconnectionstatechange', () => {
      const state = connection.iceConnectionState;
      if (state === 'failed') this.end(Ended.Lost);
      if (state === 'disconnected' && !broken) broken = setTimeout(() => this.end(Ended.Lost), DisconnectedLimitMs);
      if ((state === 'connected' || state === 'completed') && broken) { clearTimeout(broken); broken = null; }
    });
  }

  get open() { return !this.ended && this.channel.readyState === 'open'; }

  send(bytes) {
    if (!this.open) return false;
    this.channel.send(bytes);
    this.sentBytes += bytes.length;
    return true;
  }

  // Ends the link (for `reason`, or because this side leaves); the other side
  // sees its channel close.
  end(reason = null) {
    if (this.ended) return;
    this.ended = reason || 'closed';
    try { this.channel.close(); } catch (e) { /* already */ }
    try { this.connection.close(); } catch (e) { /* already */ }
    if (this.extra) this.extra();
    if (this.onend) this.onend(this.ended);
  }

  // The round trip of the selected candidate pair in ms as the ICE agent
  // measures it, or null before it has.
  async iceRoundTrip() {
    const stats = await this.connection.getStats();
    for (const s of stats.values()) {
      if (s.type === 'candidate-pair' && s.nominated && s.state === 'succeeded' && s.currentRoundTripTime !== undefined) {
        return s.currentRoundTripTime * 1000;
      }
    }
    return null;
  }
}

// The channel once open, or a rejection with the reason it never opened.
function opened(channel, connection) {
  return new Promise((resolve, reject) => {
    if (channel.readyState === 'open') { resolve(); return; }
    const limit = setTimeout(() => reject(new Error(Ended.NoConnection)), ConnectLimitMs);
    channel.addEventListener('open', () => { clearTimeout(limit); resolve(); }, { once: true });
    connection.addEventListener('iceconnectionstatechange', () => {
      if (connection.iceConnectionState === 'failed') { clearTimeout(limit); reject(new Error(Ended.NoConnection)); }
    });
    channel.addEventListener('close', () => { clearTimeout(limit); reject(new Error(Ended.NoConnection)); }, { once: true });
  });
}

function gathered(connection) {
  return new Promise((resolve) => {
    if (connection.iceGatheringState === 'complete') { resolve(); return; }
    const limit = setTimeout(resolve, GatherLimitMs);
    connection.addEventListener('icegatheringstatechange', () => {
      if (connection.iceGatheringState === 'complete') { clearTimeout(limit); resolve(); }
    });
  });
}

// Both sides make the one channel themselves (negotiated, id 0), so neither
// waits for the other's announcement of it.
function makeConnection(iceServers) {
  const connection = new RTCPeerConnection({ iceServers });
  const channel = connection.createDataChannel('pc-netplay', { negotiated: true, id: 0, ordered: true });
  return { connection, channel };
}

// ---- By text the players pass on ---------------------------------------------------------

// An invitation: {code, accept(answerCode), cancel()}.
export async function invite(settings) {
  const { connection, channel } = makeConnection(settings.iceServers);
  await connection.setLocalDescription(await connection.createOffer());
  await gathered(connection);
  const sdp = connection.localDescription.sdp;
  const code = await encode(Kind.Invitation, sdp);
  const mine = await decode(Kind.Invitation, code);
  let accepted = false;
  return {
    code,
    // Checks the code (a CodeError says why it is not the answer), then
    // connects: {link: Promise<Link>}.
    async accept(answerCode) {
      const answer = await decode(Kind.Answer, answerCode, mine);
      if (accepted) throw new CodeError('An answer has already been taken for this invitation.');
      accepted = true;
      await connection.setRemoteDescription({ type: 'answer', sdp: sessionDescription(answer) });
      return { link: opened(channel, connection).then(() => new Link(channel, connection)) };
    },
    cancel() { connection.close(); },
  };
}

// The answer to an invitation: {code, link: Promise<Link>, cancel()}.
// Throws a CodeError for an invitation code that is not one.
export async function answer(settings, invitationCode) {
  const invitation = await decode(Kind.Invitation, invitationCode);
  const { connection, channel } = makeConnection(settings.iceServers);
  await connection.setRemoteDescription({ type: 'offer', sdp: sessionDescription(invitation) });
  await connection.setLocalDescription(await connection.createAnswer());
  await gathered(connection);
  const code = await encode(Kind.Answer, connection.localDescription.sdp, invitation);
  const link = opened(channel, connection).then(() => new Link(channel, connection));
  link.catch(() => connection.close());
  return { code, link, cancel() { connection.close(); } };
}

// ---- Through a PeerJS signalling server --------------------------------------------------

// The PeerJS client library, loaded only when a signalling server is named.
let peerLibrary = null;
function loadPeerLibrary() {
  if (!peerLibrary) {
    peerLibrary = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'peerjs.min.js';
      script.onload = () => resolve(globalThis.peerjs.Peer);
      script.onerror = () => { peerLibrary = null; reject(new Error('peerjs.min.js could not be loaded.')); };
      document.head.append(script);
    });
  }
  return peerLibrary;
}

// The PeerJS options of the settings' signalling server: {host, port, path,
// secure, key}; a missing host is the page's own, a missing port its own.
function peerOptions(settings) {
  const s = settings.signalling;
  const secure = s.secure !== undefined ? Boolean(s.secure) : location.protocol === 'https:';
  const port = s.port || Number(location.port) || (secure ? 443 : 80);
  return {
    host: s.host || location.hostname, port, path: s.path || '/', secure, key: s.key || 'peerjs',
    config: { iceServers: settings.iceServers }, debug: 0,
  };
}

// The match protocol's Bye of a side whose match is under way
// (host/session/protocol.h): its length, type 7, reason 6 and the text.
export function busyBye() {
  const text = new TextEncoder().encode('the match is under way with another friend');
  const body = [7, 6, text.length, ...text];
  return new Uint8Array([body.length, ...body]);
}

// An unguessable name on the signalling server: only who has the link can join.
function peerName() {
  const bytes = crypto.getRandomValues(new Uint8Array(12));
  return 'pc-' + Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function peerError(e) {
  if (e && e.type === 'peer-unavailable') return Ended.NoSuchInvitation;
  if (e && ['network', 'server-error', 'socket-error', 'socket-closed', 'unavailable-id'].includes(e.type)) return Ended.Signalling;
  return (e && e.message) || String(e);
}

// Waits on the signalling server for the one friend with the link:
// {name, link: Promise<Link>, cancel()}. A second caller is turned away.
export async function offerBySignalling(settings) {
  const Peer = await loadPeerLibrary();
  const peer = new Peer(peerName(), peerOptions(settings));
  await new Promise((resolve, reject) => {
    peer.once('open', resolve);
    peer.once('error', (e) => reject(new Error(peerError(e))));
  });
  let taken = false;
  const link = new Promise((resolve, reject) => {
    peer.on('connection', (conn) => {
      // The page stays on the server while the match runs: whoever opens
      // the link later hears that it is under way, not that it expired, and
      // a page that comes to watch is handed on.
      if (taken && conn.metadata && conn.metadata.watch && offer.onwatcher) {
        conn.on('open', () => offer.onwatcher(new Link(conn.dataChannel, conn.peerConnection)));
        return;
      }
      if (taken) {
        conn.on('open', () => {
          conn.dataChannel.binaryType = 'arraybuffer';
          conn.dataChannel.send(busyBye());
          setTimeout(() => conn.close(), 1000);
        });
        return;
      }
      taken = true;
      conn.on('open', () => resolve(new Link(conn.dataChannel, conn.peerConnection, () => peer.destroy())));
      conn.on('error', () => reject(new Error(Ended.NoConnection)));
    });
    peer.on('error', (e) => { if (!taken) reject(new Error(peerError(e))); });
  });
  link.catch(() => peer.destroy());
  // onwatcher: (Link) => void, for each page that comes to watch the match.
  const offer = { name: peer.id, link, onwatcher: null, cancel() { peer.destroy(); } };
  return offer;
}

// Joins the friend waiting as `name` on the signalling server (to watch
// the match there, with `watch`): a Link.
export async function joinBySignalling(settings, name, watch = false) {
  const Peer = await loadPeerLibrary();
  const peer = new Peer(peerName(), peerOptions(settings));
  try {
    return await new Promise((resolve, reject) => {
      peer.once('error', (e) => reject(new Error(peerError(e))));
      peer.once('open', () => {
        const conn = peer.connect(name, { reliable: true, serialization: 'raw', metadata: watch ? { watch: 1 } : {} });
        conn.on('open', () => {
          peer.disconnect();
          resolve(new Link(conn.dataChannel, conn.peerConnection, () => peer.destroy()));
        });
        conn.on('error', () => reject(new Error(Ended.NoConnection)));
      });
    });
  } catch (e) {
    peer.destroy();
    throw e;
  }
}

// ---- The site's settings ---------------------------------------------------------------

// netplay-settings.json of the site: {signalling: null or {host, port, path,
// secure, key}, iceServers: [RTCIceServer...]}. A site without the file, or
// with one that cannot be read, has neither.
export async function loadSettings() {
  const none = { signalling: null, iceServers: [] };
  try {
    const response = await fetch('netplay-settings.json', { cache: 'no-store' });
    if (!response.ok) return none;
    const s = await response.json();
    return {
      signalling: s.signalling && typeof s.signalling === 'object' ? s.signalling : null,
      iceServers: Array.isArray(s.iceServers) ? s.iceServers : [],
    };
  } catch (e) {
    return none;
  }
}
