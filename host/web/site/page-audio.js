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

const Lead = 0.03;          // seconds from a change's moment to its rendering (the device adds its own latency)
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
    this.current = null;        // the speaker's state: {divisor, hz, highShare, edges}
    this.anchor = null;         // {pageMs, contextTime}: the two clocks at one moment
    this.lastChange = -Infinity;
    // What the host scheduled, for the tests: one entry a change.
    this.log = [];
    this.available = typeof AudioContext === 'function';
    this.stateChanged();
  }

  open() {
    if (this.context || !this.available) return;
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

  get running() { return this.context !== null && this.context.state === 'running'; }
  get sampleRate() { return this.context ? this.context.sampleRate : 48000; }

  // A key or click on the page: browsers let a page start its sound now.
  // A browser with no sound output (a machine without a sound server) never
  // starts it: after a second the hint says so.
  wake() {
    this.open();
    if (!this.context || this.context.state === 'running') return;
    this.context.resume().catch(() => {});
    if (this.noOutputCheck) return;
    this.noOutputCheck = setTimeout(() => {
      this.noOutputCheck = null;
      if (this.running) return;
      this.noOutput = true;
      if (this.hint) this.hint.classList.add('no-output');
    }, 1000);
  }

  stateChanged() {
    if (this.hint) this.hint.hidden = !this.available || this.running;
    if (this.running) {
      this.noOutput = false;
      if (this.hint) this.hint.classList.remove('no-output');
    }
    if (!this.running) {
      this.anchor = null;
      return;
    }
    // Sound that started while the context slept starts now.
    if (this.current && this.current.divisor !== 0 && !this.playing) {
      this.start(performance.now(), this.current);
    }
  }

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
    const state = { divisor: edges ? divisor : 0, hz, highShare };
    this.current = state;
    const entry = { pageMs, divisor, hz: divisor === 0 ? 0 : hz, edges, when: null };
    if (this.log.length < LogLimit) this.log.push(entry);
    if (!this.running) return;
    // A sound that starts after a silence of a tenth of a second may move.
    const inSilence = this.playing === null && pageMs - this.lastChange > 100;
    this.lastChange = pageMs;
    const when = this.when(pageMs, inSilence);
    entry.when = when;
    if (this.playing) {
      this.playing.stop(when);
      this.playing = null;
    }
    if (state.divisor !== 0) this.start(pageMs, state, when);
  }

  start(pageMs, state, when = this.when(pageMs, true)) {
    const osc = new OscillatorNode(this.context, { frequency: state.hz });
    osc.setPeriodicWave(this.wave(state.divisor, state.highShare));
    osc.connect(this.gain);
    osc.start(when);
    this.playing = osc;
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
    if (this.playing) {
      this.playing.stop();
      this.playing = null;
    }
  }
}
