// The program's picture on the page's canvas. Where the browser can, the
// canvas is handed to the program's worker (program-worker.js, as an
// OffscreenCanvas), which draws every frame itself: the browser then puts a
// new frame on the screen without a turn of the page's main thread. Elsewhere
// the worker sends each frame here and the page draws it. Either way the
// canvas is exactly the device pixels the host asked for, and the host hands
// over only the parts that changed. The text cursor's canvas goes to the
// worker with it, which blinks it; where it cannot, the page blinks the
// cursor's element in CSS.

// Draws a frame as the worker packs it (program-worker.js has the same drawing:
// it is a classic script, and importing this module would be one more fetch
// before the program's first frame).
function drawFrame(drawing, frame) {
  const ints = new Int32Array(frame);
  const count = ints[2];
  let at = 4 * (3 + 4 * count);
  for (let i = 0; i < count; ++i) {
    const [x, y, w, h] = ints.subarray(3 + 4 * i, 7 + 4 * i);
    drawing.putImageData(new ImageData(new Uint8ClampedArray(frame, at, w * h * 4), w, h), x, y);
    at += w * h * 4;
  }
}

export class PagePicture {
  // `worker` is the program's, `ask(name)` asks it a question (pc-web.js);
  // `options` the host's settings from the page's address, handed over with
  // the canvas. onFirstFrame(at) runs once the first frame is on the canvas
  // (drawn at performance.now() `at`). `cursor` is the text cursor's canvas.
  constructor(canvas, cursor, worker, ask, options, { onFirstFrame }) {
    this.canvas = canvas;
    this.worker = worker;
    this.ask = ask;
    this.width = canvas.width;
    this.height = canvas.height;
    this.onFirstFrame = onFirstFrame;
    this.lastDrawnAt = null;  // performance.now() when the latest frame was drawn (watched frames only, in the worker)
    this.drawing = null;
    const handOver = (c) => {
      if (typeof c.transferControlToOffscreen !== 'function') return null;
      try { return c.transferControlToOffscreen(); } catch (e) { return null; }
    };
    const offscreen = handOver(canvas);
    const offscreenCursor = offscreen ? handOver(cursor) : null;
    if (!offscreen) this.drawing = canvas.getContext('2d', { alpha: false });
    // Where the worker does not blink the cursor, the page does.
    this.blinksCursor = !offscreenCursor;
    worker.postMessage({ canvas: offscreen, cursor: offscreenCursor, options },
      [offscreen, offscreenCursor].filter(Boolean));
  }

  // Every frame reports back when drawn (tests and benchmarks).
  set watching(on) {
    this.worker.postMessage({ watch: on });
  }

  // The canvas's size in device pixels, as the host asked for it or the
  // layout rounded it (the worker sizes its canvas itself).
  resize(width, height) {
    this.width = width;
    this.height = height;
    if (this.drawing) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
  }

  // The same picture again as a new frame (a film's stream takes frames only
  // when the canvas is drawn).
  touch() {
    if (this.drawing) this.drawing.drawImage(this.canvas, 0, 0);
    else this.worker.postMessage({ touch: true });
  }

  // The canvas's pixels once every frame given so far is drawn: {width, height, data}.
  pixels() {
    if (this.drawing) {
      const d = this.drawing.getImageData(0, 0, this.canvas.width, this.canvas.height);
      return Promise.resolve({ width: d.width, height: d.height, data: d.data });
    }
    return this.ask('pixels');
  }

  // What the worker says of the picture; false for a message that is not about it.
  answer(message) {
    if (message.drawn) {
      this.lastDrawnAt = message.at;
      if (message.drawn === 1) this.onFirstFrame(message.at);
    } else if (message.frame) {
      // Drawn here: this browser cannot hand the canvas to a worker.
      drawFrame(this.drawing, message.frame);
      this.lastDrawnAt = performance.now();
      if (message.number === 1) this.onFirstFrame(this.lastDrawnAt);
    } else {
      return false;
    }
    return true;
  }
}
