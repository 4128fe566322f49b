// The page around a program: starts it, in its worker (program-worker.js),
// with the arguments the address gives, and is the browser's side of the web
// host: what the host asks of the page (host/web/page_calls.h) that only the
// page can do comes here from the worker as a message, and the page's input
// goes to it. The parts: page-input.js (keys, pointer, paste, room),
// page-audio.js (the speaker), page-folder.js (the folder's panel),
// page-touch.js (screen keys and gamepads), page-picture.js (the canvas).
// Other modules of the page add items to the header's menu with
// addMenuItem (host/web/README.md).

import { EventType, PageInput } from './page-input.js';
import { PageAudio } from './page-audio.js';
import { PageFolder } from './page-folder.js';
import { PagePicture } from './page-picture.js';
import { GamepadKeys, TouchKeys } from './page-touch.js';
import { makeZip } from './zip.js';

// The page's converter (page-gyfconv.js), loaded at the first file to
// convert: a page that converts nothing fetches none of it.
const converter = () => import('./page-gyfconv.js');
// What the page knows of pictures: a .gyf is 80x25 cells, a character and a
// colour each; one downloads as [gyfconv's format, the label, the extension].
const PictureBytes = 4000, Cols = 80, Rows = 25;
const Exports = [['png', 'PNG', '.png'], ['ansi', 'ANSI', '.ans'], ['xbin', 'XBin', '.xb'], ['utf8', 'UTF-8 text', '.txt']];

const program = document.body.dataset.program;
const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);

const canvas = $('screen');
const stage = $('stage');
const box = $('screen-box');

// The program's worker, started by the page's head (program.html.in) so that
// it loads beside the page's own scripts.
const worker = window.pcProgramWorker;

// Hands a message to the program's worker (for netplay.js: the friend's bytes).
export function toProgram(message, transfer = []) { worker.postMessage(message, transfer); }

function queueEvent(event, coalesce = false) {
  toProgram({ event: coalesce ? { ...event, coalesce: true } : event });
}

// Asks the worker for `name` (program-worker.js, asks): resolves to its answer.
const asked = new Map();
let lastAsk = 0;
function ask(name, fields = {}) {
  return new Promise((resolve, reject) => {
    const id = ++lastAsk;
    asked.set(id, { resolve, reject });
    toProgram({ ...fields, ask: name, id });
  });
}

// ---- What the host asks of the page ------------------------------------------------------

let audio = null;
let files = null;
let input = null;
let picture = null;
let state = 'loading';
let restartWanted = false;

const pcWeb = {
  program,
  get state() { return state; },
  firstFrameAt: null,   // performance.now() when the first picture was drawn
  unsaved: false,       // gyfedit's picture has changed since it was last saved
  startedAt: null,      // ... of the program's start
  // ... when the latest was drawn: only while frames are watched (the
  // worker then reports each one).
  get lastFrameAt() { return picture.lastDrawnAt; },
  set watchFrames(on) { picture.watching = on; },
  // For tests: the frames drawn since the page opened.
  frames() { return ask('frames'); },
  // For tests: the text cursor's latest changes where the program's worker
  // blinks it, [{at, lit, phase}] (at on this page's clock), else null.
  cursorChanges() { return ask('cursorChanges'); },

  // For tests: the canvas's pixels once every frame so far is drawn, {width, height, data}.
  picture() { return picture.pixels(); },
  // The same picture again as a frame of its own (for a film).
  touchPicture() { picture.touch(); },

  // For tests: what the audio host scheduled, and the folder; any file of
  // the machine's (a run's record) as bytes, null when there is none.
  get audio() { return audio; },
  get files() { return files; },
  file(path) { return ask('file', { path }); },
  // For tests: the program's writing a file into the folder, not kept yet.
  writeFile(name, bytes, mtime) { return ask('write', { name, bytes, mtime }); },
};
window.pcWeb = pcWeb;
export { pcWeb };

// The text cursor's box in canvas pixels (w 0: none) and its colour. The
// program's worker lights and darkens its canvas; where it cannot, the
// element blinks in CSS in the colour.
function showCursor([x, y, w, h, rgb]) {
  const mark = $('cursor');
  mark.hidden = w <= 0 || h <= 0;
  if (mark.hidden) return;
  const style = mark.style;
  style.left = `${(100 * x) / picture.width}%`;
  style.top = `${(100 * y) / picture.height}%`;
  style.width = `${(100 * w) / picture.width}%`;
  style.height = `${(100 * h) / picture.height}%`;
  if (picture.blinksCursor) {
    mark.classList.add('page-blinks');
    style.background = `#${rgb.toString(16).padStart(6, '0')}`;
  }
}

function speedChanged(label) {
  $('speed').textContent = label ? `speed ${label}` : '';
  $('speed').hidden = !label;
  showSpeed(label);
}

// ---- The machine's speed -----------------------------------------------------------------

// The speeds the menu offers, as the speed key (F12) steps through them:
// [the value the host reads, the label the host gives].
const Speeds = [['1', '1x'], ['8', '8x'], ['64', '64x'], ['max', 'no waiting']];
const speedText = (label) => (label === 'no waiting' ? 'No waiting' : `Speed ${label}`);

// Asks the host for a machine speed ("1", "8", "64", "max"): the menu's
// way to what F12 does, which the host takes as it takes the key.
export function askSpeed(value) {
  queueEvent({ type: EventType.Speed, text: value });
}

function showSpeed(label) {
  const choice = $('speed-choice');
  if (!choice) return;
  const known = Speeds.find(([, l]) => l === (label || '1x'));
  // A speed between the steps (?speed=2.5) is shown as it is.
  let value = known ? known[0] : `other:${label}`;
  if (!known && !choice.querySelector(`option[value="${CSS.escape(value)}"]`)) choice.append(new Option(speedText(label), value));
  choice.value = value;
}

function setUpSpeed() {
  const choice = document.createElement('select');
  choice.id = 'speed-choice';
  choice.setAttribute('aria-label', 'the machine\'s speed');
  for (const [value, label] of Speeds) choice.append(new Option(speedText(label), value));
  choice.addEventListener('change', () => {
    if (!choice.value.startsWith('other:')) askSpeed(choice.value);
    openMenu(false);
    canvas.focus();
  });
  $('menu').append(choice);
}

function ended([exitCode, report, meaning]) {
  state = 'ended';
  $('cursor').hidden = true;
  $('loading').hidden = true;  // a program may end before its first frame
  audio.silence();
  if (restartWanted) {
    restartWanted = false;
    setTimeout(run, 0);
    return;
  }
  const words = [`${program} has ended`];
  if (exitCode !== 0) words.push(`with exit code ${exitCode}`);
  $('ended-text').textContent = words.join(' ') + '.';
  $('ended-report').textContent = report;
  $('ended-report').hidden = report === '';
  $('ended-words').textContent = meaning ? `${meaning}.` : '';
  $('ended-words').hidden = !meaning;
  $('ended').hidden = false;
  $('again').focus();
}

// What the worker says: name -> handler of the message.
const fromProgram = {
  pictureSize: ([width, height]) => input.sizeCanvas(width, height),
  cursor: showCursor,
  hidePointer: (hidden) => canvas.classList.toggle('program-pointer', hidden),
  speaker: ([pageMs, divisor, hz, highShare, edges]) => audio.speaker(pageMs, divisor, hz, highShare, edges),
  speed: speedChanged,
  ended,
  folder: (news) => files.update(news),
  mark: (name, { at }) => performance.mark(name, { startTime: at }),
  crashed: (what) => crashed(what),
  missing: (what) => { $('loading').textContent = what; },
  matchSend: (bytes) => window.pcNetplay && pcNetplay.matchSend(bytes),
  watcherSend: (bytes, { id }) => window.pcNetplay && pcNetplay.watcherSend(id, bytes),
  watcherClose: (id) => window.pcNetplay && pcNetplay.watcherClose(id),
  matchClose: (why) => window.pcNetplay && pcNetplay.matchClose(why),
  matchNote: (text) => window.pcNetplay && pcNetplay.matchNote(text),
  recordKept: (path) => window.pcNetplay && pcNetplay.recordKept(path),
  folderKept: (name) => window.pcNetplay && pcNetplay.folderKept(name),
  unsaved: (on) => { pcWeb.unsaved = on; },
};

function heard(message) {
  if (picture && picture.answer(message)) return;
  if (message.answer) {
    const waiting = asked.get(message.answer);
    asked.delete(message.answer);
    if (!waiting) return;
    if ('error' in message) waiting.reject(new Error(message.error));
    else waiting.resolve(message.value);
    return;
  }
  for (const name of Object.keys(message)) {
    if (fromProgram[name]) {
      fromProgram[name](message[name], message);
      return;
    }
  }
}

// ---- Starting and restarting ----------------------------------------------------------------

let args = [];
let fetched = null;   // a picture gyfview was given by address: {name, bytes}

function run() {
  state = 'running';
  speedChanged('');  // the new run's host says its own
  $('ended').hidden = true;
  pcWeb.startedAt = performance.now();
  const matchRole = window.pcNetplay ? pcNetplay.matchRole() : 0;
  toProgram({ run: { args, fetched, matchRole } });
  // The new run's host hears the room first.
  input.measureRoom(true);
}

function restart() {
  if (state === 'running') {
    restartWanted = true;
    queueEvent({ type: EventType.Stop });
  } else if (state === 'ended') {
    run();
  }
}

// gyfview shows the picture the address names: a file of the folder
// (?file=NAME), or one fetched from an address of the web (?url=ADDRESS),
// which is shown from a folder of its own and not kept.
async function programArguments() {
  if (program !== 'gyfview') return;
  const file = params.get('file');
  const url = params.get('url');
  if (file) {
    args = [file];
  } else if (url) {
    const response = await fetch(new URL(url, location.href));
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const name = decodeURIComponent(new URL(response.url).pathname.split('/').pop()) || 'picture.gyf';
    fetched = await fetchedPicture(name, new Uint8Array(await response.arrayBuffer()));
    args = [fetched.name];
  }
}

// A picture fetched by address as gyfview shows it: a .gyf as it is, of
// its size; any other picture gyfconv reads converted (a larger one its
// top-left 80x25), with gyfconv's notes said below the picture.
async function fetchedPicture(name, bytes) {
  if (/\.gyf$/i.test(name)) {
    if (bytes.length !== PictureBytes) {
      throw new Error(`${name} is ${bytes.length} bytes, and a .gyf picture is 4000 (80x25 cells)`);
    }
    return { name, bytes };
  }
  const { output, text } = await (await converter()).convert(name, bytes, 'gyf', { crop: true });
  if (text.trim()) $('files-note').textContent = `${name}: gyfconv: ${text.trim().replace(/\n/g, ' ')}`;
  return { name: `${stemOf(name)}.gyf`, bytes: output };
}

async function start() {
  try {
    await programArguments();
  } catch (e) {
    $('loading').textContent = `The picture could not be fetched: ${e.message}`;
    return;
  }
  run();
}

// The page's start is marked for the benchmark (performance.mark): the
// page's script, the program's runtime ready, the folder loaded, main
// called (those three by the worker), the first frame drawn.
function firstFrame(at) {
  pcWeb.firstFrameAt = at;
  performance.mark('pc-first-frame', { startTime: at });
  $('loading').hidden = true;
  setTimeout(keepForOffline, 0);
}

function crashed(what) {
  state = 'crashed';
  $('ended-text').textContent = `${program} stopped with an error of the page: ${what}. Reload the page to start again.`;
  $('ended-report').hidden = true;
  $('again').hidden = true;
  $('ended').hidden = false;
}

// ---- Offline ---------------------------------------------------------------------------------

// The site is kept for use without a network (sw.js), once the first
// picture is up, so that keeping it never slows the start. An update waits
// for the next start of the site; the page says when one is ready.
function keepForOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('sw.js').then((registration) => {
    const waiting = () => {
      if (!registration.waiting || !navigator.serviceWorker.controller) return;
      $('update-note').hidden = false;
    };
    waiting();
    registration.addEventListener('updatefound', () => {
      const installing = registration.installing;
      if (installing) installing.addEventListener('statechange', waiting);
    });
  }).catch(() => {});
}

// ---- Settings the person chose, kept in the browser ----------------------------------------

function readSetting(name) {
  try { return localStorage.getItem(`pc-${name}`); } catch (e) { return null; }
}
function writeSetting(name, value) {
  try { localStorage.setItem(`pc-${name}`, value); } catch (e) { /* storage blocked: for this page only */ }
}

// ---- The header's menu ---------------------------------------------------------------------

const header = document.querySelector('header');

function openMenu(open) {
  header.classList.toggle('menu-open', open);
  $('menu-button').setAttribute('aria-expanded', String(open));
}

// Adds a button to the header's menu and returns it: one of its first items
// (in the header itself on a wide page) with `inline`, else in the Menu
// button's list; on a narrow page all of them are in that list.
// `onChoose(button)` runs when it is chosen; the menu closes first. With
// `pressed` (true or false) the item is a toggle whose state is shown
// (aria-pressed); onChoose sets it.
export function addMenuItem(label, onChoose, { id, pressed, inline = false } = {}) {
  const item = document.createElement('button');
  item.type = 'button';
  item.textContent = label;
  if (id) item.id = id;
  if (pressed !== undefined) item.setAttribute('aria-pressed', String(Boolean(pressed)));
  item.addEventListener('click', () => onChoose(item));
  $(inline ? 'menu' : 'more').append(item);
  return item;
}

function setUpMenu() {
  $('menu-button').addEventListener('click', () => openMenu(!header.classList.contains('menu-open')));
  // Choosing an item closes the menu, and so does a click elsewhere.
  $('menu-panel').addEventListener('click', (e) => {
    if (e.target.closest('button, a')) openMenu(false);
  });
  document.addEventListener('pointerdown', (e) => {
    if (header.classList.contains('menu-open') && !header.contains(e.target)) openMenu(false);
  });
  // The short sound hint wherever the long one would cut the title or
  // itself, and the program's name alone for a title where even that does.
  const fit = () => {
    const cut = (e) => e.scrollWidth > e.clientWidth + 1;
    const cuts = () => cut(header) || cut(header.querySelector('h1')) || cut($('sound-hint'));
    header.classList.remove('short-hint', 'short-title');
    if (cuts()) header.classList.add('short-hint');
    if (cuts()) header.classList.add('short-title');
  };
  let fitting = false;
  const fitSoon = () => {
    if (fitting) return;
    fitting = true;
    requestAnimationFrame(() => {
      fitting = false;
      fit();
    });
  };
  const watch = new ResizeObserver(fitSoon);
  for (const e of [header, header.querySelector('h1'), $('sound-hint'), $('speed')]) watch.observe(e);
}

// ---- The page's own controls -------------------------------------------------------------------

function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
    return;
  }
  stage.requestFullscreen({ navigationUI: 'hide' }).then(() => {
    // Esc, Alt and the function keys go to the program, not the browser.
    if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock().catch(() => {});
  }).catch(() => {});
}

function keysNote() {
  const lock = navigator.keyboard && navigator.keyboard.lock;
  return 'Outside full screen the browser keeps Ctrl+W, Ctrl+T, Ctrl+N, Ctrl+Tab and Alt+F4 (and the system ' +
    'its own keys, such as Alt+Tab), and the page leaves it reload (Ctrl+R), the address bar (Ctrl+L), back and ' +
    'forward (Alt+Left, Alt+Right) and zoom (Ctrl+plus, Ctrl+minus, Ctrl+0). Ctrl+V pastes text as typed keys. ' +
    'F12 steps the machine\'s speed (1x, 8x, 64x, no waiting), Shift+F12 goes back to 1x; the menu\'s Speed does ' +
    'the same. ' +
    (lock ? 'In full screen (the button, or Alt+Enter) every key goes to the program; hold Esc to leave full screen.'
      : 'In full screen (the button, or Alt+Enter) this browser still keeps Esc to leave full screen, and those keys too.');
}

function download(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function showFiles() {
  const list = $('file-list');
  if (!list) return;
  const entries = files.list();
  list.replaceChildren(...entries.map(({ path, size }) => {
    const item = document.createElement('li');
    const name = document.createElement('span');
    name.className = 'file-name';
    name.textContent = path;
    const bytes = document.createElement('span');
    bytes.className = 'file-size';
    bytes.textContent = `${size} bytes`;
    const get = document.createElement('button');
    get.type = 'button';
    get.textContent = 'Download';
    // (Another tab may have taken the file away since the list was made.)
    get.addEventListener('click', () => files.read(path).then((bytes) => download(path.split('/').pop(), bytes),
      (e) => { $('files-note').textContent = `${path} could not be read: ${e.message}`; }));
    item.append(name, bytes, get);
    if (/\.gyf$/i.test(path)) {
      const as = document.createElement('select');
      as.className = 'download-as';
      as.setAttribute('aria-label', `download ${path} as`);
      as.append(new Option('Download as…', ''), ...Exports.map(([format, label]) => new Option(label, format)));
      as.addEventListener('change', () => {
        const format = as.value;
        as.value = '';
        if (format) downloadAs(path, format);
      });
      item.append(as);
      const view = document.createElement('a');
      view.href = `gyfview.html?file=${encodeURIComponent(path)}`;
      view.textContent = 'View';
      item.append(view);
    }
    return item;
  }));
  $('file-empty').hidden = entries.length !== 0;
  $('files-problem').textContent = files.problem || '';
  $('files-problem').hidden = !files.problem;
}

// A file's name without its folder, and without its extension.
const baseName = (name) => name.split(/[\\/]/).pop();
const stemOf = (name) => name.replace(/\.[^.]*$/, '') || name;

// Asks how a picture larger than the screen comes into the folder: cut into
// pictures of 80x25 ('cut'), its top-left 80x25 ('top'), or not at all (null).
function askFit(name, width, height) {
  const pieces = Math.ceil(width / Cols) * Math.ceil(height / Rows);
  const dialog = document.createElement('dialog');
  dialog.id = 'fit-dialog';
  dialog.dataset.ownKeys = '';
  const text = document.createElement('p');
  text.textContent = `${name} is ${width}x${height} cells; a picture of the folder is 80x25.`;
  const choices = document.createElement('p');
  const choice = (id, label, value) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = id;
    button.textContent = label;
    button.addEventListener('click', () => dialog.close(value));
    return button;
  };
  choices.append(choice('fit-cut', `Cut into ${pieces} pictures`, 'cut'), ' ',
    choice('fit-top', 'Only its top-left 80x25', 'top'), ' ', choice('fit-cancel', 'Not at all', ''));
  dialog.append(text, choices);
  document.body.append(dialog);
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      dialog.remove();
      resolve(dialog.returnValue || null);
    });
    dialog.showModal();
  });
}

// The .gyf pictures a file of another format comes in as: [{name, bytes}]
// and gyfconv's notes; null when the person chose not to.
async function picturesOf(name, bytes) {
  const { width, height } = await (await converter()).measure(name, bytes);
  const stem = stemOf(name);
  const fits = width <= Cols && height <= Rows;
  const how = fits ? 'whole' : await askFit(name, width, height);
  if (!how) return null;
  const windows = [];
  if (how === 'cut') {
    for (let row = 1; row <= height; row += Rows) {
      for (let column = 1; column <= width; column += Cols) windows.push({ crop: true, row, column });
    }
  } else {
    windows.push({ crop: how === 'top' });
  }
  const pictures = [];
  let notes = '';
  for (const [i, window] of windows.entries()) {
    const { output, text } = await (await converter()).convert(name, bytes, 'gyf', window);
    pictures.push({ name: windows.length === 1 ? `${stem}.gyf` : `${stem}-${i + 1}.gyf`, bytes: output });
    if (i === 0) notes = text;
  }
  return { pictures, notes: notes.trim() };
}

// Files a person gives the page (the file picker or dropped on the page):
// .gyf pictures as they are, any other picture gyfconv reads converted.
async function addFiles(fileList) {
  const notes = [];
  const say = () => { $('files-note').textContent = notes.join('\n'); };
  for (const file of fileList) {
    const name = baseName(file.name);
    if (file.size > 4 << 20) {
      notes.push(`${name}: ${file.size} bytes is more than a picture gyfconv reads (4 MB): not added.`);
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    let pictures = [{ name, bytes }];
    let converted = '';
    if (/\.gyf$/i.test(name)) {
      if (bytes.length !== PictureBytes) {
        notes.push(`${name}: not added: a .gyf picture is 4000 bytes (80x25 cells, a character and a colour ` +
          `each), and this file is ${bytes.length}.`);
        continue;
      }
    } else {
      notes.push(`${name}: converting…`);
      say();
      try {
        const made = await picturesOf(name, bytes);
        notes.pop();
        if (!made) continue;
        ({ pictures } = made);
        converted = made.notes;
      } catch (e) {
        notes.pop();
        notes.push(`${name}: not added: ${e.message}`);
        continue;
      }
    }
    const added = [];
    for (const picture of pictures) {
      if (files.exists(picture.name) && !confirm(`Replace ${picture.name} in the folder?`)) continue;
      if (await files.add(picture.name, picture.bytes)) added.push(picture.name);
    }
    if (added.length) {
      const as = added.length === 1 && added[0] === name ? '' : ` as ${added.join(', ')}`;
      notes.push(`${name}: added${as}.` + (converted ? ` gyfconv: ${converted.replace(/\n/g, ' ')}` : ''));
    }
  }
  say();
}

// A picture of the folder as another format, downloaded.
async function downloadAs(path, format) {
  const [to, , ext] = Exports.find(([f]) => f === format);
  try {
    const { output, text } = await (await converter()).convert(path, await files.read(path), to);
    download(`${stemOf(baseName(path))}${ext}`, output);
    $('files-note').textContent = text.trim() ? `${path} as ${ext}: gyfconv: ${text.trim().replace(/\n/g, ' ')}` : '';
  } catch (e) {
    $('files-note').textContent = `${path} could not be converted: ${e.message}`;
  }
}

// A few lines about each program below its screen.
const ProgramNotes = {
  drox: `<p>Two players at one keyboard (letters in lower case); a key starts the match after the title, Esc ends it.
    Two gamepads play the two players: the d-pad or left stick moves, A bolt, B pulse, X burst, Y colour,
    Start is Space.</p>
    <table><tr><th></th><th>player 1</th><th>player 2</th></tr>
    <tr><td>up / down / left / right</td><td>s / x / z / c</td><td>5 / 2 / 1 / 3</td></tr>
    <tr><td>colour</td><td>q</td><td>7</td></tr><tr><td>pulse</td><td>w</td><td>4</td></tr>
    <tr><td>burst</td><td>e</td><td>9</td></tr><tr><td>bolt</td><td>a</td><td>8</td></tr></table>`,
  gyfedit: `<p>Type in colour, paint with the left button, change the shade with the right one. F1 lists the keys,
    F2 saves, F3 opens, F10 ends. Alt with keypad digits types any character by its code.</p>`,
  gyfview: `<p>Shows a picture until a key is pressed. Without one named in the address
    (<code>gyfview.html?file=NAME.gyf</code> for a file of the folder, <code>?url=ADDRESS</code> for one on the
    web) it asks for the name.</p>`,
};

function setUpPage() {
  $('program-notes').innerHTML = ProgramNotes[program] || '';
  if (program === 'drox') $('files').hidden = true;
  setUpMenu();
  setUpSpeed();
  // gyfview never sounds: no hint about turning the sound on.
  audio = new PageAudio(program === 'gyfview' ? null : $('sound-hint'));
  // The audio output's rate, for the host, once a gesture has opened it.
  let rate = 0;
  const gesture = () => {
    audio.wake();
    if (audio.sampleRate !== rate) toProgram({ sampleRate: (rate = audio.sampleRate) });
  };
  files = new PageFolder(ask);
  files.onChange(showFiles);
  // The host's settings from the address, handed over with the canvas.
  const options = {
    dots: params.get('dots') === '8' ? 8 : 0,
    squarePixels: params.get('pixels') === 'square' ? 1 : 0,
    speed: params.get('speed') || '',
    // The text screen at each wait for input: a picture not saved is warned of.
    watchScreen: program === 'gyfedit' ? 1 : 0,
  };
  picture = new PagePicture(canvas, $('cursor-light'), worker, ask, options, { onFirstFrame: firstFrame });
  input = new PageInput({ queue: queueEvent, box, canvas, picture, onGesture: gesture, onFullscreen: toggleFullscreen });
  // The worker's news, what came before this script too.
  worker.onmessage = (e) => heard(e.data);
  worker.onerror = (e) => crashed(e.message || 'the program\'s worker stopped');
  for (const e of worker.early.splice(0)) (e.type === 'error' ? worker.onerror : worker.onmessage)(e);
  $('keys-note').textContent = keysNote();
  // The picture's size as the person last chose it, on every page of the site.
  input.wholePixels = readSetting('whole-pixels') === '1';
  addMenuItem('Whole pixels only', (item) => {
    const on = item.getAttribute('aria-pressed') !== 'true';
    item.setAttribute('aria-pressed', String(on));
    writeSetting('whole-pixels', on ? '1' : '0');
    input.setWholePixels(on);
  }, { id: 'whole-pixels', pressed: input.wholePixels });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('restart').addEventListener('click', restart);
  $('again').addEventListener('click', restart);
  document.addEventListener('fullscreenchange', () => input.measureRoom());
  // The browser asks before it closes (or leaves) a page whose picture is not saved.
  addEventListener('beforeunload', (e) => {
    if (!pcWeb.unsaved || state !== 'running') return;
    e.preventDefault();
    e.returnValue = '';
  });

  const touch = new TouchKeys({ program, panel: $('touch'), queue: queueEvent, typeText: (t) => input.typeText(t),
    onGesture: gesture });
  const showTouch = (on) => {
    $('touch').hidden = !on;
    document.body.classList.toggle('touch', on);
    $('touch-toggle').setAttribute('aria-pressed', String(on));
  };
  showTouch(matchMedia('(pointer: coarse)').matches);
  $('touch-toggle').addEventListener('click', () => showTouch($('touch').hidden));
  if (program === 'drox') new GamepadKeys({ queue: queueEvent, onGesture: gesture });

  const picker = $('add-files');
  if (picker) {
    picker.addEventListener('change', () => addFiles(picker.files).finally(() => { picker.value = ''; }));
    $('download-all').addEventListener('click', () => {
      files.all().then((entries) => download('pictures.zip', makeZip(entries)),
        (e) => { $('files-note').textContent = `The folder could not be read: ${e.message}`; });
    });
    document.addEventListener('dragover', (e) => {
      e.preventDefault();
      document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      document.body.classList.remove('dropping');
      if (e.dataTransfer && e.dataTransfer.files.length) addFiles(e.dataTransfer.files);
    });
  }
  canvas.focus();
}

performance.mark('pc-page');
setUpPage();
start().catch((e) => crashed(e.message || e));
