// The program's picture on the page's canvas. Where the browser can, the
// canvas is drawn by a worker of its own (picture-worker.js, through an
// OffscreenCanvas): the browser then puts a new frame on the screen without
// a turn of the page's main thread, which otherwise copies the whole canvas
// for every change, however small (drox's title ball moving). Elsewhere the
// page draws it itself. Either way the canvas is exactly the device pixels
// the host asked for, and the host hands over only the parts that changed.

// Draws a frame as PagePicture.draw takes it. picture-worker.js has its own
// copy: a classic worker is one fetch, a module worker importing this one
// more, which put 50 ms on a cold start over a 40 ms link.
export function drawFrame(drawing, frame) {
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
  // onFirstFrame(at) runs once the first frame is on the canvas (drawn at
  // performance.now() `at`); onFailure(what) when the worker cannot draw.
  constructor(canvas, { onFirstFrame, onFailure }) {
    this.canvas = canvas;
    this.width = canvas.width;
    this.height = canvas.height;
    this.onFirstFrame = onFirstFrame;
    this.frames = 0;
    this.lastDrawnAt = null;  // performance.now() when the latest frame was drawn (watched frames only, in a worker)
    this.watching = false;    // every frame reports back when drawn (tests and benchmarks)
    this.reads = new Map();
    this.lastRead = 0;
    this.worker = null;
    if (typeof canvas.transferControlToOffscreen === 'function' && typeof Worker === 'function') {
      try {
        const offscreen = canvas.transferControlToOffscreen();
        this.worker = new Worker('picture-worker.js');
        this.worker.postMessage({ canvas: offscreen }, [offscreen]);
        this.worker.onmessage = (e) => this.answer(e.data);
        this.worker.onerror = (e) => onFailure(e.message || 'the picture\'s worker stopped');
      } catch (e) {
        this.worker = null;
      }
    }
    if (!this.worker) this.drawing = canvas.getContext('2d', { alpha: false });
  }

  get inWorker() { return this.worker !== null; }

  resize(width, height) {
    this.width = width;
    this.height = height;
    if (this.worker) {
      this.worker.postMessage({ size: [width, height] });
    } else {
      this.canvas.width = width;
      this.canvas.height = height;
    }
  }

  // One frame: an ArrayBuffer of a header of 32-bit words (the frame's
  // number and whether to say when it is drawn, filled in here; the count of
  // areas; x, y, w, h of each) and the areas' RGBA pixels one after the
  // other. It goes to the worker as it is, handed over rather than copied.
  draw(frame) {
    const number = ++this.frames;
    const head = new Int32Array(frame, 0, 3);
    head[0] = number;
    if (this.worker) {
      head[1] = number === 1 || this.watching ? 1 : 0;
      this.worker.postMessage(frame, [frame]);
      return;
    }
    drawFrame(this.drawing, frame);
    this.lastDrawnAt = performance.now();
    if (number === 1) this.onFirstFrame(this.lastDrawnAt);
  }

  // The same picture again as a new frame (a film's stream takes frames only
  // when the canvas is drawn).
  touch() {
    if (this.worker) this.worker.postMessage({ touch: true });
    else this.drawing.drawImage(this.canvas, 0, 0);
  }

  // The canvas's pixels once every frame given so far is drawn: {width, height, data}.
  pixels() {
    if (!this.worker) {
      const d = this.drawing.getImageData(0, 0, this.canvas.width, this.canvas.height);
      return Promise.resolve({ width: d.width, height: d.height, data: d.data });
    }
    return new Promise((resolve) => {
      const id = ++this.lastRead;
      this.reads.set(id, resolve);
      this.worker.postMessage({ read: id });
    });
  }

  answer(message) {
    if (message.drawn) {
      // The moment the worker drew it: the page may hear of it a good while later.
      this.lastDrawnAt = message.at - performance.timeOrigin;
      if (message.drawn === 1) this.onFirstFrame(this.lastDrawnAt);
    } else if (message.read) {
      const resolve = this.reads.get(message.read);
      this.reads.delete(message.read);
      if (resolve) resolve({ width: message.width, height: message.height, data: message.data });
    }
  }
}
