// Draws the program's picture on the page's canvas, handed over as an
// OffscreenCanvas (page-picture.js): the changed parts of each frame, a new
// size, the same picture again for a film, and the pixels for a test.
import { drawFrame } from './picture-frame.js';

let canvas = null;
let drawing = null;

onmessage = ({ data }) => {
  if (data.canvas) {
    canvas = data.canvas;
    drawing = canvas.getContext('2d', { alpha: false });
  } else if (data.size) {
    [canvas.width, canvas.height] = data.size;
  } else if (data instanceof ArrayBuffer) {
    drawFrame(drawing, data);
    const ints = new Int32Array(data, 0, 2);
    // When it was drawn, on a clock the page shares (its own starts elsewhere).
    if (ints[1]) postMessage({ drawn: ints[0], at: performance.timeOrigin + performance.now() });
  } else if (data.touch) {
    drawing.drawImage(canvas, 0, 0);
  } else if (data.read) {
    const d = drawing.getImageData(0, 0, canvas.width, canvas.height);
    postMessage({ read: data.read, width: d.width, height: d.height, data: d.data }, [d.data.buffer]);
  }
};
