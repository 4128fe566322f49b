// The PC speaker through Web Audio: every change the host reports becomes an
// oscillator at the timer's exact frequency, with the wave the timer makes
// (high for the larger half of an odd divisor, restarted high at each new
// divisor), started and stopped at the change's own moment on the audio
// clock. Browsers keep a new audio context suspended until the person does
// something on the page; until then the page shows a hint, and the first key
// or click turns the sound on. The context is made only then (open()):
// making it can hold the page's thread for a tenth of a second where the
// machine's sound output is slow to answer, which would delay the first
// picture.
//
// A silent context still costs the browser its audio threads, so the page
// lets it sleep (suspend) once the speaker has been off for a while, and
// wakes it at the next key, click or tone. A tone that comes while it wakes
// is kept, with what follows it, and played from its own moment once the
// context runs again, whole: late by what waking took beyond the lead, never
// cut short or lost.

const Lead = 0.03;          // seconds from a change's moment to its rendering (the device adds its own latency)
const WakeLead = 0.005;     // ... at least, for a tone that came while the context woke
const SleepAfterMs = 2000;  // of silence (and no key or click) before the context sleeps
const GiveUpMs = 4000;      // after the hint that no sound plays, before a context that never ran is closed
const Amplitude = 0.2;      // of full scale
const Harmonics = 512;      // of a wave's series: enough for tones down to 47 Hz at 48 kHz
const CachedWaves = 64;
const LogLimit = 20000;

export class PageAudio {
  constructor(hint) {
    this.hint = hint;
    this.context = null;
    this.gain = null;
    this.waves = new Map();
    this.playing = null;        // the oscillator sounding, or null
    this.stopsAt = -Infinity;   // when the last one stops, on the audio clock
    this.current = null;        // the speaker's state: {pageMs, divisor, hz, highShare}
    this.anchor = null;         // {pageMs, contextTime}: the two clocks at one moment
    this.lastChange = -Infinity;
    this.asleep = false;        // suspended by the page in a silence
    this.waking = false;        // ... and resuming
    this.pending = [];          // the changes that came meanwhile: {state, entry}
    this.sleepTimer = null;
    this.holds = 0;             // what keeps it awake (a film being recorded)
    this.wokenIn = null;        // ms the last wake took, from asking to running
    // What the host scheduled, for the tests: one entry a change, with
    // `when` on the audio clock and `late`, how much later than its moment
    // and the lead it sounds (ms).
    this.log = [];
    this.available = typeof AudioContext === 'function';
    this.stateChanged();
  }

  open() {
    if (this.context || !this.available || this.gaveUp) return;
    try {
      this.context = new AudioContext({ latencyHint: 'interactive' });
      this.gain = new GainNode(this.context, { gain: Amplitude });
      this.gain.connect(this.context.destination);
      this.context.addEventListener('statechange', () => this.stateChanged());
    } catch (e) {
      this.context = null;  // no Web Audio: the page stays silent
      this.available = false;
    }
    this.stateChanged();
  }

  // The sound is on: the context runs, or sleeps in a silence.
  get running() {
    return this.context !== null && (this.context.state === 'running' || this.asleep || this.waking);
  }
  // Changes can be scheduled on the audio clock now.
  get ready() { return this.context !== null && this.context.state === 'running' && !this.asleep && !this.waking; }
  get sampleRate() { return this.context ? this.context.sampleRate : 48000; }

  // A key or click on the page: browsers let a page start its sound now.
  // A browser with no sound output (a machine without a sound server) never
  // starts it: after a second the hint says so. A sleeping context wakes,
  // so that a tone in answer to the key finds it running.
  wake() {
    this.open();
    if (!this.context || this.waking) return;
    if (this.asleep) {
      this.rouse();
      return;
    }
    if (this.context.state === 'running') {
      this.sleepLater();
      return;
    }
    this.context.resume().catch(() => {});
    if (this.noOutputCheck) return;
    this.noOutputCheck = setTimeout(() => {
      this.noOutputCheck = null;
      if (this.running) return;
      this.noOutput = true;
      if (this.hint) this.hint.classList.add('no-output');
      this.giveUpLater();
    }, 1000);
  }

  // A context that never starts still costs the browser its tries at the
  // output: after a while more, it is given up for this page (not while a
  // film records from it).
  giveUpLater() {
    setTimeout(() => {
      if (this.running || !this.context) return;
      if (this.holds > 0) {
        this.giveUpLater();
        return;
      }
      this.context.close().catch(() => {});
      this.context = this.gain = null;
      this.gaveUp = true;
    }, GiveUpMs);
  }

  // While held (a film records the sound), the context never sleeps.
  keepAwake(on) {
    this.holds = Math.max(0, this.holds + (on ? 1 : -1));
    if (this.holds > 0) this.rouse();
    this.sleepLater();
  }

  // ---- Sleeping in a silence --------------------------------------------------------------

  sleepLater(ms = SleepAfterMs) {
    clearTimeout(this.sleepTimer);
    this.sleepTimer = null;
    if (this.holds === 0 && this.ready && this.playing === null) this.sleepTimer = setTimeout(() => this.sleep(), ms);
  }

  sleep() {
    this.sleepTimer = null;
    if (this.holds !== 0 || !this.ready || this.playing !== null) return;
    // What was scheduled to stop is heard to its end first.
    const left = this.stopsAt + 0.05 - this.context.currentTime;
    if (left > 0) {
      this.sleepLater(1000 * left);
      return;
    }
    this.asleep = true;
    this.anchor = null;
    this.context.suspend().catch(() => {});
  }

  rouse() {
    if (!this.asleep || this.waking) return;
    this.asleep = false;
    this.waking = true;
    const asked = performance.now();
    const woken = () => {
      this.wokenIn = performance.now() - asked;
      this.waking = false;
      this.stateChanged();
    };
    this.context.resume().then(woken, woken);
  }

  stateChanged() {
    if (this.hint) this.hint.hidden = !this.available || this.running;
    if (this.running) {
      this.noOutput = false;
      if (this.hint) this.hint.classList.remove('no-output');
    }
    if (!this.ready) {
      if (!this.asleep && !this.waking) this.anchor = null;
      return;
    }
    if (this.pending.length !== 0) {
      // Woken for a tone: the changes that came meanwhile play from the
      // first one's moment, as late as waking made them and no later.
      const now = performance.now(), first = this.pending[0];
      const t = this.context.currentTime;
      this.anchor = { pageMs: first.state.pageMs,
        contextTime: Math.max(t + Lead - (now - first.state.pageMs) / 1000, t + WakeLead) };
      for (const { state, entry } of this.pending.splice(0)) this.schedule(state, entry, false);
    } else if (this.current && this.current.divisor !== 0 && !this.playing) {
      // Sound that started before the sound was turned on starts now.
      this.start(this.current, this.when(performance.now(), true));
    }
    this.sleepLater();
  }

  // ---- Scheduling ----------------------------------------------------------------------------

  // The moment on the audio clock of the page clock's `pageMs`, a little
  // ahead so that the output has time to render it. The two clocks drift
  // apart; they are tied together afresh only in a silence (so that tones
  // keep their lengths) or when the sound would otherwise come too late or
  // much too early.
  when(pageMs, inSilence) {
    const now = this.context.currentTime;
    const mapped = this.anchor && this.anchor.contextTime + (pageMs - this.anchor.pageMs) / 1000;
    if (this.anchor === null || mapped < now || mapped > now + 3 * Lead || (inSilence && mapped > now + 1.5 * Lead)) {
      this.anchor = { pageMs: performance.now(), contextTime: now + Lead };
    }
    return Math.max(now, this.anchor.contextTime + (pageMs - this.anchor.pageMs) / 1000);
  }

  speaker(pageMs, divisor, hz, highShare, edges) {
    const state = { pageMs, divisor: edges ? divisor : 0, hz, highShare };
    this.current = state;
    const entry = { pageMs, divisor, hz: divisor === 0 ? 0 : hz, edges, when: null, late: null };
    if (this.log.length < LogLimit) this.log.push(entry);
    if (this.asleep || this.waking) {
      // A tone wakes the context; it and what follows wait for it.
      if (state.divisor !== 0 || this.pending.length !== 0) this.pending.push({ state, entry });
      this.rouse();
      return;
    }
    if (this.ready) this.schedule(state, entry, true);
  }

  // `retie`: the clocks may be tied afresh in a silence (not for the
  // changes kept while the context woke, which keep the tie made for them).
  schedule(state, entry, retie) {
    // A sound that starts after a silence of a tenth of a second may move.
    const inSilence = retie && this.playing === null && state.pageMs - this.lastChange > 100;
    this.lastChange = state.pageMs;
    const when = this.when(state.pageMs, inSilence);
    entry.when = when;
    entry.late = 1000 * (when - this.context.currentTime) + performance.now() - state.pageMs - 1000 * Lead;
    if (this.playing) {
      this.playing.stop(when);
      this.stopsAt = when;
      this.playing = null;
    }
    if (state.divisor !== 0) this.start(state, when);
    else this.sleepLater();
  }

  start(state, when) {
    clearTimeout(this.sleepTimer);
    this.sleepTimer = null;
    const osc = new OscillatorNode(this.context, { frequency: state.hz });
    osc.setPeriodicWave(this.wave(state.divisor, state.highShare));
    osc.connect(this.gain);
    osc.start(when);
    this.playing = osc;
    this.stopsAt = Infinity;
  }

  // The Fourier series of a wave that is high (1) for `highShare` of its
  // period from phase 0 and low (-1) for the rest, less its mean.
  wave(divisor, highShare) {
    const key = divisor % 2 === 0 ? 0 : divisor;  // every even divisor is a square wave
    let wave = this.waves.get(key);
    if (wave) return wave;
    const real = new Float32Array(Harmonics + 1), imag = new Float32Array(Harmonics + 1);
    for (let n = 1; n <= Harmonics; ++n) {
      const phase = 2 * Math.PI * n * highShare;
      real[n] = (2 / (n * Math.PI)) * Math.sin(phase);
      imag[n] = (2 / (n * Math.PI)) * (1 - Math.cos(phase));
    }
    wave = this.context.createPeriodicWave(real, imag, { disableNormalization: true });
    if (this.waves.size >= CachedWaves) this.waves.delete(this.waves.keys().next().value);
    this.waves.set(key, wave);
    return wave;
  }

  // The program has ended: whatever it left sounding stops.
  silence() {
    this.current = null;
    this.pending.length = 0;
    if (this.playing) {
      this.playing.stop();
      this.stopsAt = this.context.currentTime;
      this.playing = null;
    }
    this.sleepLater();
  }
}
