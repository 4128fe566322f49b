// Draws a frame as PagePicture.draw packs it, on the page (page-picture.js)
// or in the picture's worker (picture-worker.js): the header's words (number,
// say when drawn, count of areas, x y w h each), then the areas' pixels.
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
