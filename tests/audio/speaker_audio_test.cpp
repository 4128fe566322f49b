// The speaker through SDL's audio, on its disk driver: the samples that would
// have gone to the loudspeaker land in a file, at the device's pace.
#include "host/audio/speaker_audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/machine.h"
#include "tests/support/tone_analysis.h"

namespace pc::audio {
namespace {

using Clock = std::chrono::steady_clock;

Nanos Since(Clock::time_point origin) {
  return static_cast<Nanos>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin).count());
}

TEST(SpeakerAudio, TonesComeOutAtTheirMomentsAndFrequencies) {
  std::string file = (std::filesystem::temp_directory_path() / ("speaker_audio_test_" + std::to_string(getpid()) + ".raw")).string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  Clock::time_point origin = Clock::now();
  std::string whyNot;
  std::unique_ptr<SpeakerAudio> audio = SpeakerAudio::Open(origin, whyNot);
  if (!audio) GTEST_SKIP() << whyNot;
  const int rate = audio->SampleRate();

  // The editor's error tone as the machine would send it: 200 Hz, then at
  // once 150 Hz. Each change is stamped with the clock when it is made, and
  // the two of the instant switch with one moment, as the machine's clock
  // stands still between them; the lengths are measured against these
  // stamps, so how long the sleeps really took does not matter.
  const unsigned first = PitHz / 200, second = PitHz / 150;
  std::this_thread::sleep_until(origin + std::chrono::milliseconds(100));
  Nanos on1 = Since(origin);
  audio->SpeakerChanged(on1, first);
  std::this_thread::sleep_until(origin + std::chrono::milliseconds(100 + 137));
  Nanos on2 = Since(origin);
  audio->SpeakerChanged(on2, 0);
  audio->SpeakerChanged(on2, second);
  std::this_thread::sleep_until(origin + std::chrono::milliseconds(100 + 137 + 220));
  Nanos off = Since(origin);
  audio->SpeakerChanged(off, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Nanos latency = audio->LastChangeLatency();
  audio.reset();

  std::vector<float> samples = test_support::ReadRawS16(file);
  std::filesystem::remove(file);
  std::vector<test_support::MeasuredTone> tones = test_support::MeasureTones(samples, SpeakerSynth::DefaultAmplitude);
  ASSERT_EQ(tones.size(), 2u);
  auto inSamples = [&](Nanos t) { return static_cast<double>(t) * rate / 1e9; };
  EXPECT_NEAR(tones[0].Length(), inSamples(on2 - on1), 2.0);
  EXPECT_NEAR(tones[1].Length(), inSamples(off - on2), 2.0);
  EXPECT_NEAR(tones[0].Hz(rate), static_cast<double>(PitHz) / first, 0.05);
  EXPECT_NEAR(tones[1].Hz(rate), static_cast<double>(PitHz) / second, 0.05);
  EXPECT_GT(latency, 0u);
}

// An output opened by its first tone (the terminal host's) plays that tone
// whole, however long the device takes to be found: here the tone is
// stamped as begun 100 ms before the output was opened (a device that took
// that long), more than the output's usual delay, and it ends as stamped.
TEST(SpeakerAudio, TheToneThatOpensTheOutputIsHeardWhole) {
  std::string file = (std::filesystem::temp_directory_path() / ("speaker_tone_test_" + std::to_string(getpid()) + ".raw")).string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  Clock::time_point origin = Clock::now() - std::chrono::seconds(1);
  std::unique_ptr<SpeakerAudio> audio = SpeakerAudio::OpenInBackgroundForTone(origin);
  const unsigned divisor = PitHz / 440;
  Nanos on = Since(origin) - 100 * NanosPerMilli;
  audio->SpeakerChanged(on, divisor);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Nanos off = Since(origin);
  audio->SpeakerChanged(off, 0);
  // The device may be found only now on a loaded machine; the disk driver
  // then writes at the loudspeaker's pace.
  for (auto until = Clock::now() + std::chrono::seconds(10); !audio->Playing() && !audio->NoDevice() && Clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  if (audio->NoDevice()) {
    audio.reset();
    std::filesystem::remove(file);
    GTEST_SKIP() << "no disk audio driver";
  }
  const int rate = audio->SampleRate();
  audio.reset();

  std::vector<float> samples = test_support::ReadRawS16(file);
  std::filesystem::remove(file);
  std::vector<test_support::MeasuredTone> tones = test_support::MeasureTones(samples, SpeakerSynth::DefaultAmplitude);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].Length(), static_cast<double>(off - on) * rate / 1e9, 2.0);
  EXPECT_NEAR(tones[0].Hz(rate), static_cast<double>(PitHz) / divisor, 0.05);
}

}  // namespace
}  // namespace pc::audio
