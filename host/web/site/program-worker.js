// The program itself runs here, in a worker of the page, beside the canvas
// it draws (an OffscreenCanvas): a frame, however small, and every wake-up of
// the idle point then cost the page's main thread nothing, and the main
// thread is left to the page (keys, the pointer, sound, the folder's panel,
// the friend's link). The calls of host/web/page_calls.h land on pcWeb
// below; what only the page can do goes to it as a message (pc-web.js, the
// page's side, says what each one means), and what the page hears comes
// here the same way. All of it is inside one function: the program's script
// puts its own names in the worker's global scope.
(() => {

const Folder = '/files';        // the program's current directory: kept in the browser
const FetchedFolder = '/fetched'; // a picture gyfview was given by address: not kept

const toPage = (message, transfer = []) => postMessage(message, transfer);
// The page's clock, in ms, from this worker's: the two start at different moments.
let pageOffset = 0;
const pageNow = () => performance.now() + pageOffset;

// ---- Events for the host, and its sleep ------------------------------------------------

const queue = [];
let sleeper = null;
const EventKeyDown = 1, EventPointer = 3, EventCanvas = 6;

function queueEvent(event) {
  const last = queue[queue.length - 1];
  // Pointer moves the host has not taken yet: only the latest counts.
  if (event.coalesce && last && last.type === EventPointer && last.c === event.c) queue[queue.length - 1] = event;
  else queue.push(event);
  wake();
}

function wake() {
  const s = sleeper;
  if (!s) return;
  sleeper = null;
  s.cancel();
  queueMicrotask(s.resolve);
}

// One wake-up at `ms` from now: a task without the nesting clamp of timers
// where the browser has one (the clamp, 4 ms, matters only to a shorter wait,
// and a timer costs less).
function later(ms, callback) {
  if (ms < 4 && globalThis.scheduler && scheduler.postTask) {
    const abort = new AbortController();
    scheduler.postTask(callback, { delay: ms, signal: abort.signal }).catch(() => {});
    return () => abort.abort();
  }
  const timer = setTimeout(callback, ms);
  return () => clearTimeout(timer);
}

// ---- The picture ---------------------------------------------------------------------------

let canvas = null;     // the page's canvas, handed over; null: the page draws (no OffscreenCanvas there)
let drawing = null;
let size = [0, 0];     // the canvas's pixels
let frames = 0;        // frames drawn since the page opened
let watching = false;  // every frame says when it was drawn (tests and benchmarks)

function resize(width, height) {
  size = [width, height];
  if (canvas) [canvas.width, canvas.height] = size;
}

// A frame as page_calls.cpp packs it: the header's words (two of ours, the
// count of areas, x y w h each), then the areas' pixels one after the other.
// (page-picture.js has the same drawing, for a page that draws it itself.)
function drawFrame(frame) {
  const ints = new Int32Array(frame);
  const count = ints[2];
  let at = 4 * (3 + 4 * count);
  for (let i = 0; i < count; ++i) {
    const [x, y, w, h] = ints.subarray(3 + 4 * i, 7 + 4 * i);
    drawing.putImageData(new ImageData(new Uint8ClampedArray(frame, at, w * h * 4), w, h), x, y);
    at += w * h * 4;
  }
}

function present(frame, width, height) {
  if (width !== size[0] || height !== size[1]) return;  // a size the page has since changed
  const number = ++frames;
  if (!canvas) {
    toPage({ frame, number }, [frame]);
    return;
  }
  drawFrame(frame);
  if (number === 1 || watching) toPage({ drawn: number, at: pageNow() });
}

// ---- The text cursor ---------------------------------------------------------------------------

// The cursor has a canvas of its own above the picture (one pixel, which the
// page stretches over the cursor's box), handed over like the picture's:
// the worker lights and darkens it at the VGA's cursor phases on a timer of
// its own, so that a program waiting with its cursor blinking is not woken,
// nor is the page's main thread, and the browser composites the page only
// when the cursor changes. (Blinked by a CSS animation, it had both browsers
// composite the whole page every display frame, and Firefox run the page's
// refresh driver as often: that cost the whole browser more than all the
// rest of a waiting page.)
let cursorDrawing = null;  // null: the page blinks the cursor (no OffscreenCanvas there)
let cursorBlink = null;   // while the cursor shows: {rgb, litFrom, phase} (ms, this worker's clock)
let cursorLit = null;     // what the canvas shows: the colour lit, or null
let cursorTimer = null;
const cursorChanges = []; // for tests: the latest changes, {at (the page's clock), lit, phase}

// A phase that begins within this many ms counts as begun: a timer may
// fire a little early.
const CursorEarlyMs = 1;

function showCursorPhase() {
  clearTimeout(cursorTimer);
  cursorTimer = null;
  const blink = cursorBlink;
  const now = performance.now();
  const phase = blink ? Math.floor((now + CursorEarlyMs - blink.litFrom) / blink.phase) : 0;
  const lit = blink && phase % 2 === 0 ? blink.rgb : null;
  if (lit !== cursorLit) {
    cursorLit = lit;
    cursorDrawing.clearRect(0, 0, 1, 1);
    if (lit !== null) {
      cursorDrawing.fillStyle = `#${lit.toString(16).padStart(6, '0')}`;
      cursorDrawing.fillRect(0, 0, 1, 1);
    }
    cursorChanges.push({ at: now + pageOffset, lit: lit !== null, phase: blink ? blink.phase : 0 });
    if (cursorChanges.length > 100) cursorChanges.shift();
  }
  if (blink) cursorTimer = setTimeout(showCursorPhase, blink.litFrom + (phase + 1) * blink.phase - now);
}

// The host's cursor: its box to the page, which places the canvas (and,
// where it blinks the cursor itself, colours it); w 0 hides it.
function setCursor(x, y, w, h, rgb, litFrom, phase) {
  toPage({ cursor: [x, y, w, h, rgb] });
  if (!cursorDrawing) return;
  cursorBlink = w > 0 && h > 0 ? { rgb, litFrom, phase } : null;
  showCursorPhase();
}

// ---- The folder ------------------------------------------------------------------------------

let files = null;
let storedFiles = null;

function folderChanged() {
  watchFolderPictures();
  toPage({ folder: { list: files.list(), problem: files.problem, kept: [...files.kept.keys()] } });
}

// What the page asks (its folder panel, a download, a test): name -> (message) => answer.
const asks = {
  read: ({ path }) => files.read(path),
  add: ({ name, bytes }) => files.add(name, bytes),
  keep: () => files.keep(),
  all: () => files.list().map(({ path, mtime }) => ({ name: path, data: files.read(path), mtime })),
  // The program's writing a file, for a test: into the folder, not kept.
  write: ({ name, bytes, mtime }) => {
    Module.FS.writeFile(files.path(name), bytes);
    if (mtime) Module.FS.utime(files.path(name), mtime, mtime);
  },
  // Any file of the machine's (a run's record).
  file: ({ path }) => { try { return Module.FS.readFile(path); } catch (e) { return null; } },
  frames: () => frames,
  // The cursor's latest changes, where this worker blinks it.
  cursorChanges: () => (cursorDrawing ? cursorChanges.slice() : null),
  // The canvas's pixels once every frame so far is drawn: {width, height, data}.
  pixels: () => {
    const d = drawing.getImageData(0, 0, canvas.width, canvas.height);
    return { width: d.width, height: d.height, data: d.data };
  },
};

// ---- A picture not saved (gyfedit's page) -------------------------------------------

// The page warns before it closes on a picture changed since it was last
// saved. The host tells the text screen at each wait for input (a page that
// asks for it); the picture counts as saved while that screen is the one
// shown just after the last save of a picture (the first wait after the
// program's first key, before any save: the about box gone), or one of the
// folder's pictures as it stands (one just opened).
let savedScreen = null;   // as pictureKey makes it
let startScreen = true;   // the next wait after a key gives savedScreen
let keyTaken = false;
let saveScreen = false;   // the next wait gives it: a picture was just saved
let unsaved = false;
let folderPictures = new Set();

const pictureKey = (bytes) => {
  let key = '';
  for (let i = 0; i < bytes.length; i += 1000) key += String.fromCharCode.apply(null, bytes.subarray(i, i + 1000));
  return key;
};

function setUnsaved(on) {
  if (on === unsaved) return;
  unsaved = on;
  toPage({ unsaved: on });
}

function textScreen(bytes) {
  const key = pictureKey(bytes);
  if (saveScreen || (startScreen && keyTaken)) {
    savedScreen = key;
    saveScreen = startScreen = false;
  }
  setUnsaved(savedScreen !== null && key !== savedScreen && !folderPictures.has(key));
}

function watchFolderPictures() {
  if (!options.watchScreen) return;
  folderPictures = new Set(files.list().filter(({ path, size }) => /\.gyf$/i.test(path) && size === 4000)
    .map(({ path }) => pictureKey(files.read(path))));
}

// ---- A match over the friend's link (host/web/web_session.cpp) --------------------------

const inbox = [];
let inboxBytes = 0;
let matchEnded = null;   // why the link is gone; null while it is open
let matchWaiter = null;
let role = 0;

function wakeMatch() {
  const w = matchWaiter;
  matchWaiter = null;
  if (w) w();
}

self.pcNetplay = {
  matchRole() { return role; },
  matchSend(bytes) { toPage({ matchSend: bytes }, [bytes.buffer]); },
  matchPending() { return inboxBytes; },
  // As much as `out` holds, a message of the channel cut where it ends.
  matchTake(out) {
    let n = 0;
    while (inbox.length && n < out.length) {
      const part = inbox[0].subarray(0, out.length - n);
      out.set(part, n);
      n += part.length;
      if (part.length === inbox[0].length) inbox.shift();
      else inbox[0] = inbox[0].subarray(part.length);
    }
    inboxBytes -= n;
    return n;
  },
  matchWait(ms) {
    if (inboxBytes || matchEnded !== null) return Promise.resolve();
    return new Promise((ok) => {
      matchWaiter = ok;
      setTimeout(() => { if (matchWaiter === ok) wakeMatch(); }, Math.max(0, ms));
    });
  },
  // Closed once the match has read all that came before the end.
  matchClosed() { return inboxBytes ? null : matchEnded; },
  matchClose(why) { toPage({ matchClose: why }); },
  matchNote(text) { toPage({ matchNote: text }); },
  recordKept(path) { toPage({ recordKept: path }); },
  folderKept(name) { toPage({ folderKept: name }); },
};

// Watchers of the match on the inviting page: each a channel of its own.
const watchers = new Map();  // id -> {inbox, bytes, ended}
const comingWatchers = [];
Object.assign(self.pcNetplay, {
  watcherTake() { return comingWatchers.shift() || 0; },
  watcherPending(id) { const w = watchers.get(id); return w ? w.bytes : 0; },
  watcherTakeBytes(id, out) {
    const w = watchers.get(id);
    let n = 0;
    while (w && w.inbox.length && n < out.length) {
      const part = w.inbox[0].subarray(0, out.length - n);
      out.set(part, n);
      n += part.length;
      if (part.length === w.inbox[0].length) w.inbox.shift();
      else w.inbox[0] = w.inbox[0].subarray(part.length);
    }
    if (w) w.bytes -= n;
    return n;
  },
  watcherSend(id, bytes) { toPage({ watcherSend: bytes, id }, [bytes.buffer]); },
  watcherClosed(id) { const w = watchers.get(id); return !w || (w.ended && !w.bytes); },
  watcherClose(id) { watchers.delete(id); toPage({ watcherClose: id }); },
});

// ---- What the host calls ---------------------------------------------------------------------

let options = {};
let sampleRate = 48000;

const pcWeb = {
  takeEvent() { return queue.shift() || null; },

  // Calls wakeUp once an event is queued or `ms` milliseconds have passed
  // (ms < 0: only for an event); at once when one is queued already.
  sleep(ms, wakeUp) {
    if (queue.length !== 0) {
      wakeUp();
      return;
    }
    const s = { resolve: wakeUp, cancel: () => {} };
    sleeper = s;
    if (ms >= 0) {
      s.cancel = later(ms, () => {
        if (sleeper !== s) return;
        sleeper = null;
        wakeUp();
      });
    }
  },

  setPictureSize(width, height) {
    resize(width, height);
    toPage({ pictureSize: [width, height] });
  },
  present,
  cursor: setCursor,
  hidePointer(hidden) { toPage({ hidePointer: hidden }); },
  speaker(atMs, divisor, hz, highShare, edges) {
    toPage({ speaker: [atMs + pageOffset, divisor, hz, highShare, edges] });
  },
  sampleRate() { return sampleRate; },
  async keepFiles() {
    const before = new Map(files.kept);
    const kept = await files.keep();
    // A picture written: the screen after the save is the saved one.
    if ([...files.kept].some(([path, data]) => /\.gyf$/i.test(path) && before.get(path) !== data)) saveScreen = true;
    return kept ? 1 : 0;
  },
  textScreen,
  setting(name) { return options[name] || ''; },
  option(name) { return Number(options[name]) || 0; },
  speedChanged(label) { toPage({ speed: label }); },
  ended(exitCode, report, words) {
    queue.length = 0;
    if (cursorDrawing) {
      cursorBlink = null;
      showCursorPhase();
    }
    setUnsaved(false);
    toPage({ ended: [exitCode, report, words] });
  },
};

// ---- Starting and restarting --------------------------------------------------------------

let program = null;
let giveCode = null;
// The program's compiled code, from the page (null: compile it here), which
// may come before or after the scripts.
const compiled = new Promise((resolve) => { giveCode = resolve; });
let runtimeUp = null;
let folderUp = null;
// Resolves once the runtime is up and the folder loaded: a run, or a
// question about the folder, that comes sooner waits for it.
const ready = new Promise((resolve) => { folderUp = resolve; });

function mark(name) { toPage({ mark: name, at: pageNow() }); }

function crashed(what) { toPage({ crashed: String(what && what.message ? what.message : what) }); }

// The scripts the page fetched for the worker (`blob`), or, where it could
// not, fetched here from `url`.
const script = (blob, url) => (blob ? URL.createObjectURL(blob) : url);

function load(message) {
  program = message.program;
  importScripts(script(message.scripts[0], 'page-files.js'));
  const { PageFiles, readStore } = self.pcFolderStore;
  // Opened now, beside the program's loading.
  storedFiles = readStore();
  pageOffset = performance.timeOrigin - message.timeOrigin;
  const loaded = new Promise((resolve) => { runtimeUp = resolve; }).then(async () => {
    files = new PageFiles(Module.FS, Folder);
    files.onChange(folderChanged);
    await files.load(storedFiles);
    mark('pc-folder');
  });
  loaded.then(folderUp, crashed);
  self.Module = {
    pcWeb,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // Standard input is empty (gyfview reads it for an empty name).
    preRun: [() => Module.FS.init(() => null, null, null)],
    onRuntimeInitialized: () => {
      mark('pc-runtime');
      runtimeUp();
    },
    onAbort: (what) => crashed(what),
    // The code the page began to compile as it came in (or, where that
    // failed, such as a server that sends .wasm with another type, compiled here).
    instantiateWasm(imports, receive) {
      compiled.then((module) => module || fetch(`${program}.wasm`, { credentials: 'same-origin' })
        .then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes)))
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
        .catch((e) => crashed(`${program}.wasm could not be loaded (${e.message || e})`));
      return {};
    },
  };
  try {
    importScripts(script(message.scripts[1], `${program}.js`));
  } catch (e) {
    toPage({ missing: `${program}.js could not be loaded.` });
  }
}

async function run({ args, fetched, matchRole }) {
  queue.length = 0;  // what came before the run is not the new run's
  // (The friend's bytes are kept: the friend's new run may greet this one
  // before it starts.)
  role = matchRole;
  savedScreen = null;
  startScreen = true;
  keyTaken = saveScreen = false;
  setUnsaved(false);
  await ready;
  let folder = Folder;
  if (fetched) {
    try { Module.FS.mkdir(FetchedFolder); } catch (e) { /* there already */ }
    Module.FS.writeFile(`${FetchedFolder}/${fetched.name}`, fetched.bytes);
    folder = FetchedFolder;
  }
  Module.FS.chdir(folder);
  mark('pc-main');
  Module.callMain(args);
}

async function answer(message) {
  try {
    toPage({ answer: message.id, value: await asks[message.ask](message) });
  } catch (e) {
    toPage({ answer: message.id, error: String(e && e.message ? e.message : e) });
  }
}

onmessage = ({ data }) => {
  if (data.event) {
    // The canvas the layout gave is sized at once: frames the host packed
    // for the old size are not drawn on it.
    if (data.event.type === EventCanvas) resize(data.event.a, data.event.b);
    if (data.event.type === EventKeyDown) keyTaken = true;
    queueEvent(data.event);
  } else if (data.match) {
    inbox.push(data.match);
    inboxBytes += data.match.length;
    wakeMatch();
    // The host sleeps on its events and the friend's bytes alike.
    wake();
  } else if (data.watcher) {
    if (data.came) {
      watchers.set(data.watcher, { inbox: [], bytes: 0, ended: false });
      comingWatchers.push(data.watcher);
    }
    const w = watchers.get(data.watcher);
    if (w && data.bytes) { w.inbox.push(data.bytes); w.bytes += data.bytes.length; }
    if (w && data.ended) w.ended = true;
    wake();
  } else if ('matchEnded' in data) {
    // A new link starts with nothing from the friend.
    if (data.matchReset) {
      inbox.length = 0;
      inboxBytes = 0;
    }
    matchEnded = data.matchEnded;
    wakeMatch();
    wake();
  } else if (data.ask) {
    ready.then(() => answer(data));
  } else if (data.touch) {
    if (drawing) drawing.drawImage(canvas, 0, 0);
  } else if ('watch' in data) {
    watching = data.watch;
  } else if (data.sampleRate) {
    sampleRate = data.sampleRate;
  } else if (data.run) {
    run(data.run).catch(crashed);
  } else if ('canvas' in data) {
    canvas = data.canvas;
    drawing = canvas ? canvas.getContext('2d', { alpha: false }) : null;
    if (canvas) [canvas.width, canvas.height] = size;
    cursorDrawing = data.cursor ? data.cursor.getContext('2d') : null;
    options = data.options;
  } else if ('code' in data) {
    giveCode(data.code);
  } else if (data.program) {
    load(data);
  }
};
})();
