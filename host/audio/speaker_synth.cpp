#include "host/audio/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "host/audio/speaker_wave.h"
#include "platform/machine.h"

namespace pc::audio {
namespace {

// The step is band-limited by a Blackman-windowed sinc. With 32 taps the
// transition band is about 0.17 of the sample rate wide, so a cutoff at 0.4
// of the rate leaves only a sliver above 0.49 that could fold back, and that
// lands in the top kilohertz, far from any tone.
constexpr double CutoffPerSample = 0.40;

std::vector<float> MakeStepTable(int halfWidth, int phases) {
  const int n = 2 * halfWidth * phases;
  std::vector<double> impulse(n + 1);
  for (int i = 0; i <= n; ++i) {
    double t = static_cast<double>(i) / phases - halfWidth;  // -L..L samples
    double x = 2 * CutoffPerSample * t;
    double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    double w = static_cast<double>(i) / n;  // 0..1 across the window
    double blackman = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * w) + 0.08 * std::cos(4 * std::numbers::pi * w);
    impulse[i] = sinc * blackman;
  }
  // The running integral (trapezoids), normalised to end at 1: the
  // band-limited step.
  std::vector<float> step(n + 1);
  std::vector<double> integral(n + 1, 0.0);
  for (int i = 1; i <= n; ++i) integral[i] = integral[i - 1] + 0.5 * (impulse[i - 1] + impulse[i]);
  for (int i = 0; i <= n; ++i) step[i] = static_cast<float>(integral[i] / integral[n]);
  step[0] = 0;
  step[n] = 1;
  return step;
}

}  // namespace

SpeakerSynth::SpeakerSynth(int sampleRate, float amplitude)
    : rate_(sampleRate),
      amplitude_(amplitude),
      samplesPerTick_(static_cast<double>(sampleRate) / PitHz),
      step_(MakeStepTable(StepHalfWidth, Phases)) {}

void SpeakerSynth::Change(double at, unsigned divisor) {
  at = std::max({at, static_cast<double>(rendered_), lastChange_});
  lastChange_ = at;
  pending_.push_back({at, divisor});
}

bool SpeakerSynth::Silent() const {
  return !on_ && pending_.empty() && level_ == 0 &&
         static_cast<double>(rendered_) > lastEdge_ + 2 * StepHalfWidth + 1;
}

// Edge k of the wave (k = 1 first, into the low half) lies ceil(k/2) high
// halves and floor(k/2) low halves after the start, counted in timer ticks so
// that long tones do not drift.
double SpeakerSynth::NextEdge() const {
  std::uint64_t k = edgeCount_ + 1;
  std::uint64_t ticks = (k + 1) / 2 * highTicks_ + k / 2 * lowTicks_;
  return waveStart_ + static_cast<double>(ticks) * samplesPerTick_;
}

// The ideal wave jumps at `at`; the output gets the band-limited step centred
// StepHalfWidth samples later, so it touches only samples from `at` on.
void SpeakerSynth::PlaceEdge(double at, float newLevel) {
  float delta = newLevel - level_;
  level_ = newLevel;
  if (delta == 0) return;
  lastEdge_ = at;
  double centre = at + StepHalfWidth;
  auto first = static_cast<std::uint64_t>(std::ceil(at));
  auto last = static_cast<std::uint64_t>(std::floor(centre + StepHalfWidth));
  for (std::uint64_t m = first; m <= last; ++m) {
    // The band-limited step minus the ideal one, which steps_ carries. The
    // table holds the smooth step alone so that interpolating it never
    // straddles the jump.
    double x = static_cast<double>(m) - centre;
    double pos = (x + StepHalfWidth) * Phases;
    auto i = static_cast<std::size_t>(pos);
    double smooth = 1.0;
    if (i < step_.size() - 1) {
      double frac = pos - static_cast<double>(i);
      smooth = step_[i] + (step_[i + 1] - step_[i]) * frac;
    }
    double residual = smooth - (x >= 0 ? 1.0 : 0.0);
    ring_[m % RingSize] += delta * static_cast<float>(residual);
  }
  steps_[static_cast<std::uint64_t>(std::ceil(centre)) % RingSize] += delta;
}

void SpeakerSynth::Apply(const PendingChange& change) {
  if (change.divisor == 0) {
    on_ = false;
    PlaceEdge(change.at, 0);
    return;
  }
  on_ = true;
  const SpeakerWave wave = WaveOf(change.divisor);
  highTicks_ = wave.highTicks;
  lowTicks_ = wave.lowTicks;
  steady_ = !wave.HasEdgesAt(rate_);
  if (steady_) {
    PlaceEdge(change.at, amplitude_ * static_cast<float>(wave.MeanLevel()));
    return;
  }
  waveStart_ = change.at;
  edgeCount_ = 0;
  PlaceEdge(change.at, amplitude_);
}

void SpeakerSynth::Render(float* out, std::size_t count) {
  constexpr double Never = std::numeric_limits<double>::infinity();
  while (count > 0) {
    std::size_t n = std::min<std::size_t>(count, RingSize - 4 * StepHalfWidth);
    std::uint64_t end = rendered_ + n;
    for (;;) {
      double edge = on_ && !steady_ ? NextEdge() : Never;
      double change = pending_.empty() ? Never : pending_.front().at;
      if (std::min(edge, change) >= static_cast<double>(end)) break;
      if (change <= edge) {
        PendingChange c = pending_.front();
        pending_.pop_front();
        Apply(c);
      } else {
        ++edgeCount_;
        PlaceEdge(edge, edgeCount_ % 2 == 1 ? -amplitude_ : amplitude_);
      }
    }
    for (std::uint64_t m = rendered_; m < end; ++m) {
      std::size_t i = m % RingSize;
      outLevel_ += steps_[i];
      *out++ = outLevel_ + ring_[i];
      ring_[i] = 0;
      steps_[i] = 0;
    }
    // Sums of float steps drift by rounding; silence is exactly zero.
    if (!on_ && level_ == 0 && static_cast<double>(end) > lastEdge_ + 2 * StepHalfWidth + 1) outLevel_ = 0;
    rendered_ = end;
    count -= n;
  }
}

}  // namespace pc::audio
