// Draws the program's picture on the page's canvas, handed over as an
// OffscreenCanvas (page-picture.js): the changed parts of each frame, a new
// size, the same picture again for a film, and the pixels for a test.
let canvas = null;
let drawing = null;

onmessage = ({ data }) => {
  if (data.canvas) {
    canvas = data.canvas;
    drawing = canvas.getContext('2d', { alpha: false });
  } else if (data.size) {
    [canvas.width, canvas.height] = data.size;
  } else if (data instanceof ArrayBuffer) {
    // A frame, as page-picture.js packs it: the header's words (number, say
    // when drawn, count of areas, x y w h each), then the areas' pixels.
    // (drawFrame there, copied: this worker stays one classic script.)
    const ints = new Int32Array(data);
    const count = ints[2];
    let at = 4 * (3 + 4 * count);
    for (let i = 0; i < count; ++i) {
      const [x, y, w, h] = ints.subarray(3 + 4 * i, 7 + 4 * i);
      drawing.putImageData(new ImageData(new Uint8ClampedArray(data, at, w * h * 4), w, h), x, y);
      at += w * h * 4;
    }
    // When it was drawn, on a clock the page shares (its own starts elsewhere).
    if (ints[1]) postMessage({ drawn: ints[0], at: performance.timeOrigin + performance.now() });
  } else if (data.touch) {
    drawing.drawImage(canvas, 0, 0);
  } else if (data.read) {
    const d = drawing.getImageData(0, 0, canvas.width, canvas.height);
    postMessage({ read: data.read, width: d.width, height: d.height, data: d.data }, [d.data.buffer]);
  }
};
