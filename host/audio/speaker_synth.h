// The PC speaker as sound samples: a band-limited square wave at the PC
// timer's frequency, each edge placed at its exact (fractional) sample
// position, rendered block by block. No audio device here; SpeakerAudio feeds
// it from the machine clock and tests drive it directly.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace pc::audio {

class SpeakerSynth {
 public:
  // Half the width of the band-limited step, in samples. The output runs this
  // many samples behind the positions given to Change.
  static constexpr int StepHalfWidth = 16;
  static constexpr float DefaultAmplitude = 0.2f;

  explicit SpeakerSynth(int sampleRate, float amplitude = DefaultAmplitude);

  // The speaker changes at output sample position `at` (samples since the
  // first rendered one, fractional): `divisor` is the PC timer's divisor, 0
  // for off. A new divisor restarts the wave in its high half, as
  // reprogramming the timer does. Changes come in time order; one that lies
  // before what is already rendered takes effect at the next sample.
  void Change(double at, unsigned divisor);

  void Render(float* out, std::size_t count);

  std::uint64_t Rendered() const { return rendered_; }
  int SampleRate() const { return rate_; }
  // Off, nothing pending and the last edge fully rendered: the output is
  // silence until the next change.
  bool Silent() const;

 private:
  struct PendingChange {
    double at;
    unsigned divisor;
  };
  static constexpr int Phases = 64;  // table steps per sample
  static constexpr std::size_t RingSize = 4096;

  int rate_;
  float amplitude_;
  double samplesPerTick_;
  std::vector<float> step_;  // the band-limited step, by phase
  std::array<float, RingSize> ring_{};   // residuals added ahead of the output
  std::array<float, RingSize> steps_{};  // level changes of the ideal wave
  std::deque<PendingChange> pending_;
  std::uint64_t rendered_ = 0;
  double lastChange_ = 0;
  double lastEdge_ = -1e18;
  float level_ = 0;        // the ideal wave's level after the last edge placed
  float outLevel_ = 0;     // the ideal wave's level at the output position
  // The wave while the speaker is on.
  bool on_ = false;
  bool steady_ = false;    // too fast to render as edges: its mean level instead
  double waveStart_ = 0;
  std::uint64_t edgeCount_ = 0;
  unsigned highTicks_ = 0, lowTicks_ = 0;

  double NextEdge() const;
  void PlaceEdge(double at, float newLevel);
  void Apply(const PendingChange& change);
};

}  // namespace pc::audio
