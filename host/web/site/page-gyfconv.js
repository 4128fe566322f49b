// The page's converter: gyfconv's formats in a worker of their own
// (gyfconv-worker.js), started at the first question; pc-web.js loads this
// module only then, so that a page that converts nothing loads none of it.
// Each question resolves to gyfconv's answer or rejects with what it said.

let worker = null;
const asked = new Map();
let lastId = 0;

function ask(message, transfer = []) {
  if (!worker) {
    worker = new Worker('gyfconv-worker.js');
    worker.onmessage = ({ data }) => {
      const waiting = asked.get(data.id);
      asked.delete(data.id);
      if (data.code === 0) waiting.resolve(data);
      else waiting.reject(new Error(data.text));
    };
    worker.onerror = (e) => {
      for (const waiting of asked.values()) waiting.reject(new Error(e.message || 'the converter stopped'));
      asked.clear();
      worker = null;
    };
  }
  return new Promise((resolve, reject) => {
    const id = ++lastId;
    asked.set(id, { resolve, reject });
    worker.postMessage({ ...message, id }, transfer);
  });
}

// The size in cells of the picture in `bytes` (a file named `name`, its
// format by its extension): {width, height, text}.
export function measure(name, bytes) {
  return ask({ ask: 'measure', name, bytes: bytes.slice() });
}

// The file as format `to` ('gyf', 'png', 'ansi', 'xbin', 'utf8'); into a
// .gyf a larger picture is cut to the 80x25 from `row` and `column` (from
// 1) with `crop`: {output, text}, text gyfconv's notes, a line each.
export function convert(name, bytes, to, { crop = false, row = 1, column = 1 } = {}) {
  return ask({ ask: 'convert', name, bytes: bytes.slice(), to, crop, row, column });
}
