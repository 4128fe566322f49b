// "Record a film": what the page shows and sounds, recorded by the browser's
// own MediaRecorder (the canvas's stream, a frame each time it is drawn, and
// the speaker's Web Audio output) and downloaded as WebM when stopped. While
// it records, the item says so and a note in the header shows it. A film
// the browser gave no data for is not downloaded: the note says so.

import { addMenuItem, pcWeb } from './pc-web.js';

const Types = ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm'];
const HoldMs = 1000;  // a still picture is given again this often, so the film lasts to its end
const NothingMs = 8000;  // how long the note says that nothing was recorded

// The canvas's stream takes a frame only when the canvas is drawn: drawing
// it onto itself gives one without changing it.
const touch = () => pcWeb.touchPicture();

function stamp() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
}

function save(name, blob) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

// Adds the menu item; none where the browser cannot record a canvas.
function setUpFilm(canvas, audio, program) {
  if (typeof MediaRecorder === 'undefined' || typeof canvas.captureStream !== 'function') return;
  const type = Types.find((t) => MediaRecorder.isTypeSupported(t));
  if (!type) return;

  const note = document.createElement('span');
  note.id = 'film-note';
  note.textContent = '\u25CF Recording';
  note.setAttribute('role', 'status');
  note.style.cssText = 'color: #f66; font-weight: bold;';
  note.hidden = true;
  document.querySelector('header').append(note);

  let recording = null;  // {recorder, hold}
  const item = addMenuItem('Record a film', () => (recording ? stop() : start()), { id: 'film', pressed: false });
  let nothingNote = null;
  const show = (on) => {
    item.textContent = on ? 'Stop the film' : 'Record a film';
    item.setAttribute('aria-pressed', String(on));
    clearTimeout(nothingNote);
    note.textContent = '\u25CF Recording';
    note.style.whiteSpace = 'nowrap';
    note.hidden = !on;
  };
  const nothingRecorded = () => {
    note.textContent = 'The browser recorded nothing: no film was saved.';
    note.style.whiteSpace = 'normal';
    note.hidden = false;
    nothingNote = setTimeout(() => { note.hidden = true; }, NothingMs);
  };

  function start() {
    const stream = canvas.captureStream();
    let sound = null;
    if (audio) audio.open();
    if (audio && audio.context && audio.gain) {
      audio.wake();
      audio.keepAwake(true);  // the film's sound track runs on through silences
      sound = audio.context.createMediaStreamDestination();
      audio.gain.connect(sound);
      sound.stream.getAudioTracks().forEach((track) => stream.addTrack(track));
    }
    const chunks = [];
    const recorder = new MediaRecorder(stream, { mimeType: type });
    recorder.addEventListener('dataavailable', (e) => { if (e.data.size > 0) chunks.push(e.data); });
    recorder.addEventListener('stop', () => {
      stream.getTracks().forEach((track) => track.stop());
      if (sound) {
        audio.gain.disconnect(sound);
        audio.keepAwake(false);
      }
      const film = new Blob(chunks, { type: 'video/webm' });
      if (film.size === 0) nothingRecorded();
      else save(`${program}-${stamp()}.webm`, film);
    });
    recorder.start(1000);
    touch();
    recording = { recorder, hold: setInterval(touch, HoldMs) };
    show(true);
  }

  function stop() {
    clearInterval(recording.hold);
    touch();
    recording.recorder.stop();
    recording = null;
    show(false);
  }
}

setUpFilm(document.getElementById('screen'), pcWeb.audio, pcWeb.program);
