// The page's view of the program's folder, which the program's worker keeps
// (page-files.js there): the list of its files as the worker last told it,
// and what the folder's panel asks of it (a file's bytes, a picture added).
// `ask(name, fields)` asks the worker and resolves to its answer.
export class PageFolder {
  constructor(ask) {
    this.ask = ask;
    this.entries = [];       // {path, size, mtime}, by path
    this.kept = new Set();   // the paths the browser holds
    this.problem = null;     // why files cannot be kept, when they cannot
    this.listeners = [];
  }

  onChange(listener) { this.listeners.push(listener); }

  // The worker's news of the folder.
  update({ list, problem, kept }) {
    this.entries = list;
    this.problem = problem;
    this.kept = new Set(kept);
    for (const listener of this.listeners) listener();
  }

  list() { return this.entries; }
  exists(name) { return this.entries.some((e) => e.path === name); }
  read(path) { return this.ask('read', { path }); }
  // Adds a file the person gave the page and keeps it: resolves true once kept.
  add(name, bytes) { return this.ask('add', { name, bytes }); }
  keep() { return this.ask('keep'); }
  // Every file, {name, data, mtime}, for the zip.
  all() { return this.ask('all'); }
}
