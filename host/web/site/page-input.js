// The page's input, queued for the host as the events of host/web/page_calls.h:
// keys by KeyboardEvent.code with the text of KeyboardEvent.key, the pointer
// in canvas pixels with its buttons, pasted text, and the room the picture
// has. Keys the program may use are kept from the browser; a few the browser
// will not give up outside full screen, and a few the page leaves it, are
// listed on the page.

export const EventType = {
  KeyDown: 1, KeyUp: 2, Pointer: 3, Paste: 4, Blur: 5, Canvas: 6, Room: 7, Stop: 8, Speed: 9,
};

// The modifier bits of host/web/web_keys.h.
export function modifierBits(e) {
  let bits = 0;
  if (e.shiftKey) bits |= 1;
  if (e.ctrlKey) bits |= 2;
  if (e.altKey) bits |= 4;
  if (e.getModifierState) {
    if (e.getModifierState('CapsLock')) bits |= 8;
    if (e.getModifierState('NumLock')) bits |= 16;
    if (e.getModifierState('AltGraph')) bits |= 32;
  }
  return bits;
}

// Keys the browser keeps for the person outside full screen with the
// keyboard locked, though the page could take them: reload (Ctrl+R), the
// address bar (Ctrl+L), back and forward (Alt+Left, Alt+Right) and zoom
// (Ctrl+plus, Ctrl+minus, Ctrl+0), which no program here needs.
export function browserKey(e) {
  const ctrl = (e.ctrlKey || e.metaKey) && !e.altKey;
  if (ctrl && (e.code === 'KeyR' || e.code === 'KeyL')) return true;
  if (ctrl && (['Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract', 'Numpad0'].includes(e.code) ||
    ['+', '=', '-', '0'].includes(e.key))) return true;
  return e.altKey && !e.ctrlKey && !e.metaKey && (e.code === 'ArrowLeft' || e.code === 'ArrowRight');
}

// Every key goes to the program: full screen, with the keyboard locked.
export function keyboardLocked() {
  return document.fullscreenElement !== null && Boolean(navigator.keyboard && navigator.keyboard.lock);
}

// Elements of the page's own that keep their keys: the file panel's fields
// and buttons.
function ownKeys(target) {
  return target instanceof Element && target.closest('input, textarea, select, button, a, [data-own-keys]') !== null;
}

export class PageInput {
  // queue(event) hands an event to the host; the screen box holds the
  // canvas, which `picture` (page-picture.js) draws.
  constructor({ queue, box, canvas, picture, onGesture, onFullscreen }) {
    this.queue = queue;
    this.box = box;
    this.canvas = canvas;
    this.picture = picture;
    this.onGesture = onGesture;
    this.buttons = 0;
    this.wholePixels = false;

    window.addEventListener('keydown', (e) => this.keyDown(e), true);
    window.addEventListener('keyup', (e) => this.keyUp(e), true);
    window.addEventListener('blur', () => this.queue({ type: EventType.Blur }));
    document.addEventListener('paste', (e) => this.paste(e));

    for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
      box.addEventListener(type, (e) => this.pointer(e));
    }
    box.addEventListener('contextmenu', (e) => e.preventDefault());
    this.onFullscreen = onFullscreen;

    // The room the picture has, in device pixels, whenever the box or the
    // device pixel ratio changes.
    new ResizeObserver(() => this.measureRoom()).observe(box);
    this.watchRatio();
    // The canvas as the browser lays it out: its exact device pixels.
    try {
      new ResizeObserver((entries) => this.canvasLaidOut(entries)).observe(canvas, { box: 'device-pixel-content-box' });
    } catch (e) {
      /* older browsers: the size asked for is the size drawn */
    }
  }

  watchRatio() {
    const ratio = window.devicePixelRatio;
    matchMedia(`(resolution: ${ratio}dppx)`).addEventListener('change', () => {
      this.measureRoom();
      this.watchRatio();
    }, { once: true });
  }

  // force: tell the host even if nothing changed (a new run's host).
  measureRoom(force = false) {
    const ratio = window.devicePixelRatio || 1;
    // The box's exact size: clientWidth and clientHeight round a fraction up
    // as often as down, and a picture a pixel too large loses its edge.
    const room = this.box.getBoundingClientRect();
    const w = Math.floor(room.width * ratio + 1e-6), h = Math.floor(room.height * ratio + 1e-6);
    if (!force && w === this.roomW && h === this.roomH) return;
    this.roomW = w;
    this.roomH = h;
    this.queue({ type: EventType.Room, a: w, b: h, c: this.wholePixels ? 1 : 0 });
  }

  // "Whole pixels only": the picture only at whole multiples of its size.
  setWholePixels(on) {
    this.wholePixels = on;
    this.measureRoom(true);
  }

  // The canvas of `width` x `height` device pixels the host asked for.
  sizeCanvas(width, height) {
    const ratio = window.devicePixelRatio || 1;
    this.picture.resize(width, height);
    this.canvas.style.width = `${width / ratio}px`;
    this.canvas.style.height = `${height / ratio}px`;
  }

  canvasLaidOut(entries) {
    const size = entries[0].devicePixelContentBoxSize && entries[0].devicePixelContentBoxSize[0];
    if (!size) return;
    const w = Math.round(size.inlineSize), h = Math.round(size.blockSize);
    const { picture } = this;
    if (w === picture.width && h === picture.height) return;
    // Only a rounding of the layout is taken; a box far from the size asked
    // for is one laid out before the size was set (or an emulated ratio).
    if (Math.abs(w - picture.width) > 2 || Math.abs(h - picture.height) > 2) return;
    // The layout rounded the size asked for: draw on the pixels there are.
    picture.resize(w, h);
    this.queue({ type: EventType.Canvas, a: w, b: h });
  }

  keyDown(e) {
    if (ownKeys(e.target)) return;
    this.onGesture();
    if (e.altKey && !e.ctrlKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      e.preventDefault();
      if (!e.repeat) this.onFullscreen();
      return;
    }
    // Ctrl+V and Shift+Insert paste; the paste event brings the text.
    if ((e.ctrlKey && !e.altKey && e.code === 'KeyV') || (e.shiftKey && e.code === 'Insert')) return;
    if (browserKey(e) && !keyboardLocked()) return;
    e.preventDefault();
    this.queue({ type: EventType.KeyDown, code: e.code, text: e.key, a: modifierBits(e), b: e.repeat ? 1 : 0 });
  }

  keyUp(e) {
    if (ownKeys(e.target)) return;
    if (browserKey(e) && !keyboardLocked()) return;
    e.preventDefault();
    this.queue({ type: EventType.KeyUp, code: e.code });
  }

  paste(e) {
    if (ownKeys(e.target)) return;
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    e.preventDefault();
    this.typeText(text);
  }

  // Text typed as one paste, in pieces the host's event buffer takes (b = 1
  // while more follow).
  typeText(text) {
    const chars = [...text];
    for (let i = 0; i < chars.length; i += 200) {
      this.queue({ type: EventType.Paste, text: chars.slice(i, i + 200).join(''), b: i + 200 < chars.length ? 1 : 0 });
    }
  }

  pointer(e) {
    if (e.target instanceof Element && e.target.closest('[data-own-keys], button')) return;
    if (e.type === 'pointerdown') {
      this.onGesture();
      this.box.setPointerCapture(e.pointerId);
      if (document.activeElement instanceof HTMLElement && ownKeys(document.activeElement)) document.activeElement.blur();
    }
    e.preventDefault();
    const rect = this.canvas.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) return;
    const x = Math.floor((e.clientX - rect.left) * this.picture.width / rect.width);
    const y = Math.floor((e.clientY - rect.top) * this.picture.height / rect.height);
    // A touch is the left button while the finger is down.
    const buttons = e.pointerType === 'touch' ? (e.type === 'pointerdown' || e.type === 'pointermove' ? 1 : 0)
      : e.buttons & 7;
    this.buttons = e.type === 'pointercancel' ? 0 : buttons;
    this.queue({ type: EventType.Pointer, a: x, b: y, c: this.buttons }, true);
  }
}
