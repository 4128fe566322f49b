// gyfconv in a worker of its own (host/web/gyfconv/gyfconv_page.cpp), started
// by the page at the first file it converts (page-gyfconv.js): a question
// {id, measure | convert, name, bytes, to, crop, row, column} gets the
// answer {id, code, text, width, height, output}: gyfconv's exit code, its
// notes or why it failed, the picture's size, the output's bytes.
let ready = false;
const waiting = [];
self.Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onRuntimeInitialized: () => {
    ready = true;
    for (const message of waiting.splice(0)) answer(message);
  },
};

function answer({ id, ask, name, bytes, to, crop, row, column }) {
  const at = Module._malloc(Math.max(1, bytes.length));
  Module.HEAPU8.set(bytes, at);
  const file = Module.allocateUTF8(name);
  const format = Module.allocateUTF8(to || '');
  const code = ask === 'measure' ? Module._pc_gyfconv_measure(file, at, bytes.length)
    : Module._pc_gyfconv_convert(file, at, bytes.length, format, crop ? 1 : 0, row || 1, column || 1);
  [at, file, format].forEach((p) => Module._free(p));
  const text = Module.UTF8ToString(Module._pc_gyfconv_text());
  const out = Module._pc_gyfconv_output();
  const output = Module.HEAPU8.slice(out, out + Module._pc_gyfconv_output_size());
  postMessage({ id, code, text, width: Module._pc_gyfconv_width(), height: Module._pc_gyfconv_height(), output },
    [output.buffer]);
}

onmessage = ({ data }) => (ready ? answer(data) : waiting.push(data));
importScripts('gyfconv.js');
