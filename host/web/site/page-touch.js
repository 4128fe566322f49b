// Keys for a screen without a keyboard, and for gamepads: buttons the page
// draws, each sending the key event of a real key (its KeyboardEvent.code and
// key), so that everything still goes through the host's one key table.
// Held buttons repeat as a held key does.

import { EventType } from './page-input.js';

const RepeatDelay = 400, RepeatEvery = 60;  // ms

// A button: what it shows, and the key event it sends.
const Key = (label, code, key = label) => ({ label, code, key });
const Function = (n) => Key(`F${n}`, `F${n}`, `F${n}`);

// drox: each player's keys on their own side of the screen.
const DroxPlayers = [
  { name: 'Player 1', up: Key('s', 'KeyS'), down: Key('x', 'KeyX'), left: Key('z', 'KeyZ'), right: Key('c', 'KeyC'),
    actions: [Key('bolt a', 'KeyA', 'a'), Key('pulse w', 'KeyW', 'w'), Key('burst e', 'KeyE', 'e'), Key('colour q', 'KeyQ', 'q')] },
  { name: 'Player 2', up: Key('5', 'Digit5'), down: Key('2', 'Digit2'), left: Key('1', 'Digit1'), right: Key('3', 'Digit3'),
    actions: [Key('bolt 8', 'Digit8', '8'), Key('pulse 4', 'Digit4', '4'), Key('burst 9', 'Digit9', '9'), Key('colour 7', 'Digit7', '7')] },
];
const Space = Key('Space', 'Space', ' ');
const Escape = Key('Esc', 'Escape', 'Escape');

export const Layouts = {
  drox: { sides: DroxPlayers, middle: [Space, Escape] },
  gyfedit: {
    rows: [
      [1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map(Function),
      [Key('←', 'ArrowLeft', 'ArrowLeft'), Key('↑', 'ArrowUp', 'ArrowUp'), Key('↓', 'ArrowDown', 'ArrowDown'),
        Key('→', 'ArrowRight', 'ArrowRight'), Key('Enter', 'Enter', 'Enter'), Key('⌫', 'Backspace', 'Backspace'), Escape],
    ],
    typing: true,
  },
  gyfview: { rows: [[Key('Close the picture (any key)', 'Space', ' '), Key('Enter', 'Enter', 'Enter')]], typing: true },
};

// The gamepads' buttons for drox, by the standard mapping: the d-pad or the
// left stick moves, A bolt, B pulse, X burst, Y colour, Start is Space.
const StickThreshold = 0.5;

export class TouchKeys {
  constructor({ program, panel, queue, typeText, onGesture }) {
    this.queue = queue;
    this.typeText = typeText;
    this.onGesture = onGesture;
    this.layout = Layouts[program];
    this.panel = panel;
    this.repeats = new Map();
    if (!this.layout) return;
    this.build();
  }

  press(key) {
    this.queue({ type: EventType.KeyDown, code: key.code, text: key.key, a: 0, b: 0 });
  }
  release(key) {
    this.queue({ type: EventType.KeyUp, code: key.code });
  }

  hold(id, key) {
    this.onGesture();
    this.press(key);
    const timer = { timeout: 0, interval: 0 };
    timer.timeout = setTimeout(() => {
      timer.interval = setInterval(() => {
        this.queue({ type: EventType.KeyDown, code: key.code, text: key.key, a: 0, b: 1 });
      }, RepeatEvery);
    }, RepeatDelay);
    this.repeats.set(id, { timer, key });
  }

  letGo(id) {
    const held = this.repeats.get(id);
    if (!held) return;
    clearTimeout(held.timer.timeout);
    clearInterval(held.timer.interval);
    this.repeats.delete(id);
    this.release(held.key);
  }

  button(key, className = '') {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = `touch-key ${className}`;
    b.textContent = key.label;
    b.dataset.code = key.code;
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      b.setPointerCapture(e.pointerId);
      this.hold(`p${e.pointerId}`, key);
    });
    for (const type of ['pointerup', 'pointercancel']) {
      b.addEventListener(type, (e) => this.letGo(`p${e.pointerId}`));
    }
    b.addEventListener('contextmenu', (e) => e.preventDefault());
    return b;
  }

  build() {
    const root = this.panel;
    root.replaceChildren();
    if (this.layout.sides) {
      const [left, right] = this.layout.sides.map((player) => this.pad(player));
      const middle = document.createElement('div');
      middle.className = 'touch-middle';
      for (const key of this.layout.middle) middle.append(this.button(key));
      root.append(left, middle, right);
      document.body.classList.add('two-sided');
    }
    for (const row of this.layout.rows || []) {
      const line = document.createElement('div');
      line.className = 'touch-row';
      for (const key of row) line.append(this.button(key));
      root.append(line);
    }
    if (this.layout.typing) {
      // A field that brings up the screen keyboard; what is typed there goes
      // to the program as typed text.
      const field = document.createElement('input');
      field.type = 'text';
      field.className = 'touch-typing';
      field.placeholder = 'Tap here to type';
      field.autocapitalize = 'off';
      field.autocomplete = 'off';
      field.spellcheck = false;
      field.dataset.ownKeys = '';
      field.addEventListener('input', () => {
        this.onGesture();
        if (field.value) this.typeText(field.value);
        field.value = '';
      });
      field.addEventListener('keydown', (e) => {
        const key = { Enter: Key('Enter', 'Enter', 'Enter'), Backspace: Key('⌫', 'Backspace', 'Backspace') }[e.key];
        if (!key) return;
        e.preventDefault();
        this.press(key);
        this.release(key);
      });
      root.append(field);
    }
  }

  pad(player) {
    const side = document.createElement('div');
    side.className = 'touch-pad';
    const title = document.createElement('div');
    title.className = 'touch-player';
    title.textContent = player.name;
    const cross = document.createElement('div');
    cross.className = 'touch-cross';
    cross.append(this.button(player.up, 'up'), this.button(player.left, 'left'), this.button(player.right, 'right'),
      this.button(player.down, 'down'));
    const actions = document.createElement('div');
    actions.className = 'touch-actions';
    for (const key of player.actions) actions.append(this.button(key));
    side.append(title, cross, actions);
    return side;
  }
}

// Two gamepads play drox's two players. The Gamepad API has no events for
// buttons, so the page reads the pads once a display frame, and only while
// one is connected.
export class GamepadKeys {
  constructor({ queue, onGesture }) {
    this.queue = queue;
    this.onGesture = onGesture;
    this.held = new Map();  // "pad:control" -> {key, since, last}
    this.frame = 0;
    window.addEventListener('gamepadconnected', () => this.run());
  }

  run() {
    if (this.frame) return;
    const step = (time) => {
      const pads = [...navigator.getGamepads()].filter((p) => p && p.connected);
      if (pads.length === 0) {
        this.frame = 0;
        for (const id of [...this.held.keys()]) this.up(id);
        return;
      }
      pads.slice(0, 2).forEach((pad, player) => this.read(pad, DroxPlayers[player], time));
      this.frame = requestAnimationFrame(step);
    };
    this.frame = requestAnimationFrame(step);
  }

  read(pad, player, time) {
    const pressed = (i) => pad.buttons[i] && pad.buttons[i].pressed;
    const [x = 0, y = 0] = pad.axes;
    const controls = {
      up: pressed(12) || y < -StickThreshold,
      down: pressed(13) || y > StickThreshold,
      left: pressed(14) || x < -StickThreshold,
      right: pressed(15) || x > StickThreshold,
      a: pressed(0), b: pressed(1), x: pressed(2), y: pressed(3),
      start: pressed(9),
    };
    const keys = {
      up: player.up, down: player.down, left: player.left, right: player.right,
      a: player.actions[0], b: player.actions[1], x: player.actions[2], y: player.actions[3], start: Space,
    };
    for (const [control, on] of Object.entries(controls)) {
      const id = `${pad.index}:${control}`;
      const held = this.held.get(id);
      if (on && !held) {
        this.onGesture();
        this.held.set(id, { key: keys[control], since: time, last: time });
        this.queue({ type: EventType.KeyDown, code: keys[control].code, text: keys[control].key, a: 0, b: 0 });
      } else if (on && held && time - held.since >= RepeatDelay && time - held.last >= RepeatEvery) {
        held.last = time;
        this.queue({ type: EventType.KeyDown, code: held.key.code, text: held.key.key, a: 0, b: 1 });
      } else if (!on && held) {
        this.up(id);
      }
    }
  }

  up(id) {
    const held = this.held.get(id);
    this.held.delete(id);
    if (held) this.queue({ type: EventType.KeyUp, code: held.key.code });
  }
}
