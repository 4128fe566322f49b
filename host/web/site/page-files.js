// The program's current directory in the browser: a folder of emscripten's
// in-memory file system whose files are kept in IndexedDB. The folder is
// loaded before the program starts; every time the program has finished
// changing its files (a written file closed, one erased or renamed) the host
// asks keep(), which writes what changed and returns once the browser has
// committed it, so a reload, a closed tab or a crash right after a save loses
// nothing. Pages of the same site in other tabs hear of the change and take it
// into their own folders. A classic script: the program's worker
// (program-worker.js) loads it beside the program, whose file system it
// keeps; it names one global, pcFolderStore, beside the program's own.

self.pcFolderStore = (() => {
const DbName = 'pc-files';
const Store = 'files';   // key: the path inside the folder; value: {data, mtime}: the bytes and the
                         // moment (ms) the program last wrote them

function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function committed(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error || new Error('the browser refused to store the files'));
  });
}

function sameBytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// Opens the store and reads every kept file: {db, keys, values}. Started as
// the page starts, beside the program's loading; load() takes it.
function readStore() {
  const stored = (async () => {
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open(DbName, 1);
      open.onupgradeneeded = () => open.result.createObjectStore(Store);
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
      open.onblocked = () => reject(new Error('another page holds an older store open'));
    });
    const store = db.transaction(Store, 'readonly').objectStore(Store);
    const [keys, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
    return { db, keys, values };
  })();
  stored.catch(() => {});  // load() reports it
  return stored;
}

class PageFiles {
  constructor(FS, folder) {
    this.FS = FS;
    this.folder = folder;
    this.kept = new Map();   // path -> the bytes IndexedDB holds for it
    this.db = null;
    this.problem = null;     // why files cannot be kept, when they cannot
    this.queue = Promise.resolve();
    this.listeners = [];
    this.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(DbName) : null;
    if (this.channel) this.channel.onmessage = (e) => { this.queue = this.queue.then(() => this.otherTab(e.data)); };
  }

  onChange(listener) { this.listeners.push(listener); }
  changed() { for (const listener of this.listeners) listener(); }

  path(name) { return `${this.folder}/${name}`; }

  makeParents(path) {
    const parts = path.split('/');
    let dir = this.folder;
    for (const part of parts.slice(0, -1)) {
      dir += '/' + part;
      try { this.FS.mkdir(dir); } catch (e) { /* there already */ }
    }
  }

  // Copies every kept file into the folder, from the store as readStore()
  // read it.
  async load(stored = readStore()) {
    try { this.FS.mkdir(this.folder); } catch (e) { /* there already */ }
    try {
      const { db, keys, values } = await stored;
      this.db = db;
      keys.forEach((path, i) => this.takeKept(path, values[i]));
      if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
    } catch (e) {
      this.db = null;
      this.problem = `This browser does not let the page keep files (${e.message || e}): ` +
        'what the program saves lasts only until the page is closed.';
    }
    this.changed();
  }

  // A file as the store holds it, into the folder with its saved moment.
  takeKept(path, value) {
    this.makeParents(path);
    this.FS.writeFile(this.path(path), value.data);
    if (value.mtime) this.FS.utime(this.path(path), value.mtime, value.mtime);
    this.kept.set(path, value.data);
  }

  // The moment (ms) the file was last written.
  mtime(path) { return new Date(this.FS.stat(this.path(path)).mtime).getTime(); }

  // Every file of the folder: path -> bytes.
  walk(dir = this.folder, prefix = '', out = new Map()) {
    for (const name of this.FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const full = `${dir}/${name}`;
      const mode = this.FS.stat(full).mode;
      if (this.FS.isDir(mode)) this.walk(full, prefix + name + '/', out);
      else if (this.FS.isFile(mode)) out.set(prefix + name, this.FS.readFile(full));
    }
    return out;
  }

  // Writes what changed in the folder since it was last kept; resolves true
  // once the browser has committed it, false when it could not.
  keep() {
    const done = this.queue.then(() => this.keepNow());
    this.queue = done.catch(() => {});
    return done;
  }

  async keepNow() {
    const now = this.walk();
    const changed = [...now].filter(([path, data]) => !sameBytes(this.kept.get(path), data));
    const removed = [...this.kept.keys()].filter((path) => !now.has(path));
    if (changed.length === 0 && removed.length === 0) return true;
    if (!this.db) {
      this.changed();
      return false;
    }
    try {
      const tx = this.db.transaction(Store, 'readwrite', { durability: 'strict' });
      const store = tx.objectStore(Store);
      for (const [path, data] of changed) store.put({ data, mtime: this.mtime(path) }, path);
      for (const path of removed) store.delete(path);
      await committed(tx);
    } catch (e) {
      this.problem = `The browser refused to keep the files (${e.message || e}).`;
      this.changed();
      return false;
    }
    for (const [path, data] of changed) this.kept.set(path, data);
    for (const path of removed) this.kept.delete(path);
    if (this.channel) this.channel.postMessage({ changed: changed.map(([path]) => path), removed });
    this.changed();
    return true;
  }

  // Whether the folder's file differs from what this page last kept of it:
  // the program here has written it since, and its own keep() is on the way.
  changedHere(path) {
    let now = null;
    try { now = this.FS.readFile(this.path(path)); } catch (e) { /* not here */ }
    const kept = this.kept.get(path);
    return now === null ? kept !== undefined : !sameBytes(kept, now);
  }

  // Another page of the site kept these: take them into this folder, except
  // where the program here has written the file since (its own keep, queued
  // behind this, stores it: the later save wins in both pages).
  async otherTab({ changed, removed }) {
    if (!this.db) return;
    const tx = this.db.transaction(Store, 'readonly');
    const store = tx.objectStore(Store);
    for (const path of changed) {
      const value = await request(store.get(path));
      if (!value || this.changedHere(path)) continue;
      this.takeKept(path, value);
    }
    for (const path of removed) {
      if (this.changedHere(path)) continue;
      try { this.FS.unlink(this.path(path)); } catch (e) { /* gone already */ }
      this.kept.delete(path);
    }
    this.changed();
  }

  exists(name) {
    try { this.FS.stat(this.path(name)); return true; } catch (e) { return false; }
  }

  // Adds a file the person gave the page, and keeps it.
  async add(name, bytes) {
    this.FS.writeFile(this.path(name), bytes);
    return this.keep();
  }

  list() {
    return [...this.walk()].map(([path, data]) => ({ path, size: data.length, mtime: this.mtime(path) }))
      .sort((a, b) => a.path.localeCompare(b.path));
  }

  read(path) { return this.FS.readFile(this.path(path)); }
}

return { PageFiles, readStore };
})();
