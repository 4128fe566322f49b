#include "host/audio/speaker_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/machine.h"
#include "tests/support/tone_analysis.h"

namespace pc::audio {
namespace {

constexpr int Rate = 48000;
constexpr double Amp = SpeakerSynth::DefaultAmplitude;
constexpr double Delay = SpeakerSynth::StepHalfWidth;  // the output runs this far behind

std::vector<float> Render(SpeakerSynth& synth, std::size_t n) {
  std::vector<float> out(n);
  // In uneven blocks, as an audio device asks for them.
  std::size_t done = 0, block = 97;
  while (done < n) {
    std::size_t k = std::min(block, n - done);
    synth.Render(out.data() + done, k);
    done += k;
    block = block * 7 % 1000 + 1;
  }
  return out;
}

double HalfPeriodSamples(unsigned divisor) { return divisor / 2.0 * Rate / PitHz; }

TEST(SpeakerSynth, EdgesSitAtTheirExactPositions) {
  // An even divisor: both halves are equally long.
  const unsigned divisor = 5966;
  SpeakerSynth synth(Rate);
  synth.Change(1000.25, divisor);
  synth.Change(1000.25 + 10 * HalfPeriodSamples(divisor) + 30.6, 0);  // mid-way through a high half
  std::vector<float> out = Render(synth, 6000);
  std::vector<test_support::MeasuredTone> tones = test_support::MeasureTones(out, Amp);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].start, 1000.25 + Delay, 0.1);
  EXPECT_NEAR(tones[0].end, 1000.25 + 10 * HalfPeriodSamples(divisor) + 30.6 + Delay, 0.1);
  EXPECT_NEAR(tones[0].halfPeriod, HalfPeriodSamples(divisor), 0.01);
  // Before the first step and after the last has died away: exact silence.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
  for (std::size_t i = 5000; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_TRUE(synth.Silent());
}

TEST(SpeakerSynth, LongTonesKeepTheTimersFrequency) {
  struct Case {
    unsigned hz;
  };
  for (Case c : {Case{100}, Case{440}, Case{1000}, Case{3000}}) {
    unsigned divisor = PitHz / c.hz;
    SpeakerSynth synth(Rate);
    synth.Change(10, divisor);
    synth.Change(10 + 5.0 * Rate, 0);
    std::vector<float> out = Render(synth, 5 * Rate + 100);
    std::vector<test_support::MeasuredTone> tones = test_support::MeasureTones(out, Amp);
    ASSERT_EQ(tones.size(), 1u) << c.hz;
    EXPECT_NEAR(tones[0].Hz(Rate), static_cast<double>(PitHz) / divisor, 1e-4 * c.hz) << c.hz;
    EXPECT_NEAR(tones[0].Length(), 5.0 * Rate, 0.1) << c.hz;
  }
}

TEST(SpeakerSynth, ANewFrequencyRestartsTheWaveHigh) {
  SpeakerSynth synth(Rate);
  const unsigned first = PitHz / 200, second = PitHz / 150;
  synth.Change(100, first);
  double change = 100 + 7.5 * HalfPeriodSamples(first) * 2 / 2 + 3.3;  // inside a low half
  synth.Change(change, second);
  synth.Change(change + 4080, 0);  // mid-way through a half period
  std::vector<test_support::MeasuredTone> tones = test_support::MeasureTones(Render(synth, 6000), Amp);
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_NEAR(tones[0].start, 100 + Delay, 0.1);
  EXPECT_NEAR(tones[1].start, change + Delay, 0.1);
  EXPECT_NEAR(tones[1].end, change + 4080 + Delay, 0.1);
  EXPECT_NEAR(tones[1].Hz(Rate), static_cast<double>(PitHz) / second, 0.05);
}

TEST(SpeakerSynth, AChangeInThePastTakesEffectAtTheNextSample) {
  SpeakerSynth synth(Rate);
  std::vector<float> silent = Render(synth, 500);
  synth.Change(120.0, PitHz / 440);  // already rendered
  synth.Change(900.0, 0);
  std::vector<test_support::MeasuredTone> tones = test_support::MeasureTones(Render(synth, 1500), Amp);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].start, 0 + Delay, 0.1);  // sample 500, the first one not yet rendered
  EXPECT_NEAR(tones[0].end, 400 + Delay, 0.1);
}

// Power of one frequency in a signal (Hann window).
double PowerAt(const std::vector<float>& x, double hz) {
  double w = 2 * std::numbers::pi * hz / Rate, re = 0, im = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(x.size()));
    re += x[i] * hann * std::cos(w * static_cast<double>(i));
    im += x[i] * hann * std::sin(w * static_cast<double>(i));
  }
  return re * re + im * im;
}

TEST(SpeakerSynth, HarmonicsAboveTheNyquistFrequencyDoNotFoldBack) {
  // About 4 kHz: from the 7th harmonic on everything lies above 24 kHz; a
  // naive square wave would fold those into the audible band.
  const unsigned divisor = 299;
  const double f = static_cast<double>(PitHz) / divisor;
  SpeakerSynth synth(Rate);
  synth.Change(0, divisor);
  std::vector<float> out = Render(synth, Rate / 2 + 2000);
  std::vector<float> steady(out.begin() + 1000, out.begin() + 1000 + Rate / 2);
  double fundamental = PowerAt(steady, f);
  double worst = 0;
  for (int h = 6; h <= 60; ++h) {
    double alias = std::fmod(h * f, Rate);
    if (alias > Rate / 2.0) alias = Rate - alias;
    // Skip aliases that land on a true harmonic in the band.
    bool onHarmonic = false;
    for (int k = 1; k * f < Rate / 2.0; ++k) onHarmonic = onHarmonic || std::abs(alias - k * f) < 60;
    if (onHarmonic || alias < 60) continue;
    worst = std::max(worst, PowerAt(steady, alias));
  }
  double db = 10 * std::log10(worst / fundamental);
  EXPECT_LT(db, -60.0) << "strongest folded harmonic, relative to the fundamental";
}

TEST(SpeakerSynth, ATonePastTheNyquistFrequencyIsSilent) {
  SpeakerSynth synth(Rate);
  synth.Change(10, 20);  // 59.7 kHz, even divisor: its mean is 0
  std::vector<float> out = Render(synth, 2000);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace pc::audio
