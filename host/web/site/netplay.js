// "Play with a friend": the page's side of a match between two browsers. The
// header's menu item makes an invitation link; the friend opens it; the two
// pages meet over a WebRTC data channel (netplay-link.js), through the
// site's signalling server where it names one, else by the link and an
// answer code pasted back. Whatever ends the link (the friend leaves, the
// connection is lost, a wrong code) is said in the panel, and the local
// program goes on.

import { addMenuItem, pcWeb, toProgram } from './pc-web.js';
import { CodeError } from './netplay-code.js';
import { Ended, answer, invite, joinBySignalling, loadSettings, offerBySignalling } from './netplay-link.js';

const $ = (id) => document.getElementById(id);
const FloodBytesPerSecond = 1 << 20;
// How long the match may take to say why it ended once the link is gone.
const MatchSaysWithin = 5000;

// For tests and for the session: the state, the link while there is one,
// and the message of the last end.
const netplay = {
  state: 'idle',      // idle, inviting, answering, joining, connected, ended
  link: null,
  message: '',
  settings: null,
  onlink: null,       // (Link) => void, when a link opens
  matchOnConnect: true,  // false: the link only (tests of the link itself)
};
window.pcNetplay = netplay;

document.head.append(Object.assign(document.createElement('link'), { rel: 'stylesheet', href: 'netplay.css' }));

let panel = null;
let pending = null;   // what a cancel undoes: {cancel()}

function element(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  e.append(...children);
  return e;
}

function button(label, onClick, id) {
  const b = element('button', { type: 'button', textContent: label });
  if (id) b.id = id;
  b.addEventListener('click', onClick);
  return b;
}

// A read-only field with its text selected on focus, and a button that copies it.
function copyField(id, text, label) {
  const field = element('input', { id, type: 'text', readOnly: true, value: text, spellcheck: false });
  field.addEventListener('focus', () => field.select());
  const copy = button(label, async () => {
    try {
      await navigator.clipboard.writeText(text);
      copy.textContent = 'Copied';
    } catch (e) {
      field.focus();
      field.select();
      copy.textContent = 'Press Ctrl+C';
    }
  });
  return element('div', { className: 'netplay-copy' }, field, copy);
}

function show(state, ...content) {
  netplay.state = state;
  if (!panel) {
    panel = element('section', { id: 'netplay', className: 'netplay' });
    panel.dataset.ownKeys = '';
    panel.setAttribute('aria-live', 'polite');
    document.body.append(panel);
  }
  panel.dataset.state = state;
  panel.replaceChildren(element('h2', { textContent: 'Play with a friend' }), ...content);
  panel.hidden = false;
}

function close() {
  if (pending) pending.cancel();
  pending = null;
  if (netplay.link) netplay.link.end();
  netplay.link = null;
  netplay.state = 'idle';
  if (panel) panel.hidden = true;
  tellProgram();
}

function para(text, id) {
  const p = element('p', { textContent: text });
  if (id) p.id = id;
  return p;
}

// The end of the network part, for `reason`; the local program goes on.
function ended(reason) {
  if (pending) pending.cancel();
  pending = null;
  netplay.link = null;
  netplay.message = reason;
  tellProgram();
  show('ended', para(reason, 'netplay-message'), para('The program goes on here with this keyboard only.'),
    button('Close', close, 'netplay-close'));
}

// ---- The match's side of the channel --------------------------------------------------------
// The match runs in the program's worker (host/web/web_session.cpp there):
// the friend's bytes go to it as they come, and it hears when the link is
// gone; what it sends and says comes back here.

// Why the link is gone, or null while it is open.
function linkGone() {
  if (!netplay.link) return netplay.message || Ended.Lost;
  return netplay.link.ended;
}
const tellProgram = () => toProgram({ matchEnded: linkGone() });

Object.assign(netplay, {
  role: 0,            // 1: this page invited, 2: it answered
  recordPath: null,   // the record of the page's last run
  playing: false,     // a match runs over the link: the match says why it ends
  // A program starting asks whether it starts into a match.
  matchRole() {
    netplay.playing = Boolean(netplay.link && !netplay.link.ended && netplay.role);
    tellProgram();
    return netplay.playing ? netplay.role : 0;
  },
  matchSend(bytes) { if (netplay.link) netplay.link.send(bytes); },
  watcherSend(id, bytes) { const w = watcherLinks.get(id); if (w) w.send(bytes); },
  watcherClose(id) { const w = watcherLinks.get(id); if (w) { w.onend = null; w.end(); watcherLinks.delete(id); } },
  // The match is over, for `why`; the page says so, unless the player left.
  matchClose(why) {
    netplay.playing = false;
    const link = netplay.link;
    if (link) link.onend = null;
    if (link) link.end(why);
    if (netplay.state !== 'idle') ended(why);
    tellProgram();
  },
  matchNote(text) {
    netplay.note = text;
    const figures = $('netplay-figures');
    if (figures) figures.textContent = text;
  },
  recordKept(path) { netplay.recordPath = path; },
  // What the program saved in the match, in the match's own folder among
  // this page's files (the friend's files it read there are gone again).
  folderKept(name) {
    netplay.savedFolder = name;
    const program = document.body.dataset.program;
    const note = para(`What ${program} saved in the match is in the folder ${name} of this page's files.`, 'netplay-saved');
    if (panel && !panel.hidden) panel.insertBefore(note, panel.lastChild);
  },
});

// `watchLink`: the address a page opens to watch this match (with a
// signalling server only).
function connected(link, watchLink = null) {
  pending = null;
  netplay.link = link;
  toProgram({ matchEnded: null, matchReset: true });
  // A match sends a few hundred bytes a second: a page that sends far more
  // means harm, and the program's worker would hold it all while it is busy.
  let second = 0;
  let bytesThisSecond = 0;
  link.onmessage = (bytes) => {
    const now = Math.floor(performance.now() / 1000);
    if (now !== second) [second, bytesThisSecond] = [now, 0];
    bytesThisSecond += bytes.length;
    if (bytesThisSecond > FloodBytesPerSecond) { link.end(Ended.Flood); return; }
    toProgram({ match: bytes }, [bytes.buffer]);
  };
  link.onend = (reason) => {
    tellProgram();
    // In a match the match says why it ended, once it has read what came
    // (and, when the friend's program ended by itself, once this one's has
    // reached that step too); should it not, within seconds, the link's
    // own end is said.
    if (netplay.link !== link) return;
    if (!netplay.playing) ended(reason);
    else setTimeout(() => { if (netplay.link === link) ended(reason); }, MatchSaysWithin);
  };
  const watching = netplay.role === 3;
  show('connected', para(watching
    ? 'Watching the match: the program starts here from the match\'s start and follows the players (this keyboard plays no part).'
    : 'Connected to your friend: the program starts again on both pages, for the match.', 'netplay-status'),
  para('', 'netplay-figures'),
  ...(watchLink ? [para('Others may watch with this link:'), copyField('netplay-watch', watchLink, 'Copy watch link')] : []),
  button(watching ? 'Stop watching' : 'Leave', () => { link.onend = null; close(); }, 'netplay-leave'));
  if (netplay.onlink) netplay.onlink(link);
  // Both machines start the program again, together: the match.
  if (netplay.matchOnConnect) $('restart').click();
}

function failed(e) {
  ended(e && e.message ? e.message : String(e));
}

function pageAddress(fragment) {
  // With the address's settings: the friend's page runs at the same speed.
  return `${location.origin}${location.pathname}${location.search}#${fragment}`;
}

// ---- Inviting ------------------------------------------------------------------------------

async function startInvitation() {
  if (netplay.state !== 'idle' && netplay.state !== 'ended') { panel.hidden = false; return; }
  show('inviting', para('Making the invitation…'), button('Cancel', close));
  try {
    netplay.settings = netplay.settings || await loadSettings();
    if (netplay.settings.signalling) await inviteBySignalling();
    else await inviteByText();
  } catch (e) {
    failed(e);
  }
}

async function inviteByText() {
  const invitation = await invite(netplay.settings);
  pending = invitation;
  netplay.role = 1;
  const field = element('input', { id: 'netplay-answer', type: 'text', placeholder: 'the code from your friend',
    spellcheck: false, autocomplete: 'off' });
  const problem = para('', 'netplay-problem');
  problem.className = 'problem';
  problem.hidden = true;
  const take = async () => {
    problem.hidden = true;
    try {
      const { link } = await invitation.accept(field.value.trim());
      show('inviting', para('Connecting…'), button('Cancel', close));
      connected(await link);
    } catch (e) {
      if (e instanceof CodeError) {
        // Not the code: say which, and let the player paste another.
        problem.textContent = e.message;
        problem.hidden = false;
        return;
      }
      failed(e);
    }
  };
  const connect = button('Connect', take, 'netplay-connect');
  field.addEventListener('keydown', (e) => { if (e.key === 'Enter') take(); });
  show('inviting',
    para('Send this link to your friend (by mail, chat, anything):'),
    copyField('netplay-invitation', pageAddress(`invite=${invitation.code}`), 'Copy link'),
    para('Their page then shows a code. Paste it here:'),
    element('div', { className: 'netplay-copy' }, field, connect), problem,
    button('Cancel', close));
  field.focus();
}

async function inviteBySignalling() {
  const offer = await offerBySignalling(netplay.settings);
  pending = offer;
  netplay.role = 1;
  show('inviting',
    para('Send this link to your friend (by mail, chat, anything):'),
    copyField('netplay-invitation', pageAddress(`meet=${offer.name}`), 'Copy link'),
    para('Waiting for your friend to open it…'),
    button('Cancel', close));
  const link = await offer.link;
  offer.onwatcher = watcherCame;
  connected(link, pageAddress(`meet=${offer.name}&watch=1`));
}

// ---- Watchers of the match, on the inviting page ---------------------------------------------
// Each page that opens the watch link gets a channel of its own, handed to
// the program's worker (host/web/web_session.cpp lets it in and sends it
// the match's record). A watcher says next to nothing: one that sends much
// is let go.
const WatcherBytesAtMost = 64 * 1024;
let watcherIds = 0;
const watcherLinks = new Map();

function watcherCame(link) {
  const id = ++watcherIds;
  watcherLinks.set(id, link);
  let heard = 0;
  link.onmessage = (bytes) => {
    heard += bytes.length;
    if (heard > WatcherBytesAtMost) { link.end(Ended.Flood); return; }
    toProgram({ watcher: id, bytes }, [bytes.buffer]);
  };
  link.onend = () => { watcherLinks.delete(id); toProgram({ watcher: id, ended: true }); };
  toProgram({ watcher: id, came: true });
}

// ---- Opening an invitation -------------------------------------------------------------------

async function answerByText(code) {
  show('answering', para('Answering the invitation…'), button('Cancel', close));
  const reply = await answer(netplay.settings, code);
  pending = reply;
  netplay.role = 2;
  show('answering',
    para('Send this code back to your friend, who pastes it into their page:'),
    copyField('netplay-code', reply.code, 'Copy code'),
    para('Waiting for your friend to connect…'),
    button('Cancel', close));
  connected(await reply.link);
}

async function joinByName(name, watch) {
  show('joining', para(watch ? 'Coming to watch the match…' : 'Joining your friend…'), button('Cancel', close));
  if (!netplay.settings.signalling) throw new Error(`${Ended.Signalling} This site names none.`);
  netplay.role = watch ? 3 : 2;
  connected(await joinBySignalling(netplay.settings, name, watch));
}

// An invitation in the address's fragment (never sent to a server): taken
// once, and cleared so that a reload does not answer it again. A link
// opened in a tab already at this page changes only the fragment.
function openInvitation() {
  const fragment = new URLSearchParams(location.hash.slice(1));
  const code = fragment.get('invite');
  const name = fragment.get('meet');
  if (!code && !name) return;
  history.replaceState(null, '', location.pathname + location.search);
  if (netplay.state !== 'idle' && netplay.state !== 'ended') return;
  (code ? answerByText(code) : joinByName(name, fragment.get('watch') === '1')).catch(failed);
}

// Leaving the page ends the link at once, so the friend hears of it now and
// not when the connection times out.
window.addEventListener('pagehide', () => { if (netplay.link) netplay.link.end(); });

// The record of the run (written as it goes, so the running one has all
// that came so far): for dosrun --replay.
async function downloadRecord() {
  const path = netplay.recordPath || `/records/${document.body.dataset.program}.rec`;
  const bytes = await pcWeb.file(path);
  if (!bytes) return;
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = element('a', { href: url, download: path.split('/').pop() });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// The menu items are there at once; the settings come before an invitation is made.
async function setUp() {
  addMenuItem('Play with a friend', startInvitation, { id: 'netplay-invite', inline: true });
  addMenuItem('Run record', downloadRecord, { id: 'netplay-record' });
  netplay.settings = await loadSettings();
  openInvitation();
  window.addEventListener('hashchange', openInvitation);
}

setUp();
