// The window's film (Ctrl+F6) of what the window sounds, without a window:
// a film started while a tone sounds begins with that tone.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "host/film/host_film.h"
#include "platform/machine.h"
#include "tests/film/film_decode.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tone_analysis.h"

namespace {

constexpr pc::Nanos Second = pc::NanosPerSecond;

TEST(WindowFilmSound, AFilmStartedDuringAToneBeginsWithIt) {
  test_support::ScratchDir scratch(false, "window_film_sound_test");
  std::vector<std::uint8_t> page(pc::TextPageBytes, 0x07);
  pc::DisplayView view;
  view.text = page.data();
  view.cursorVisible = false;

  pc::film::HostFilm film;
  const unsigned divisor = pc::PitHz / 1000;
  film.SpeakerChanged(Second / 2, divisor);  // a 1000 Hz tone from 0.5 s, before the film
  ASSERT_EQ(film.Toggle(scratch.path().string(), "test", Second, view), "Filming test-001.mp4 (Ctrl+F6 ends it)");
  film.Follow(Second + Second / 2, view);
  film.SpeakerChanged(Second + Second / 2, 0);  // off at 1.5 s
  film.Follow(2 * Second, view);
  EXPECT_EQ(film.Toggle(scratch.path().string(), "test", 2 * Second, view), "Saved test-001.mp4");

  film_test::Decoded decoded = film_test::DecodeVideo((scratch.path() / "test-001.mp4").string(), {});
  const std::vector<test_support::MeasuredTone> tones = test_support::MeasureTones(decoded.sound, 0.2);
  // One tone from the film's start to 0.5 s (the codec's first block may
  // cut it in two, as a blurred edge reads).
  ASSERT_FALSE(tones.empty());
  EXPECT_NEAR(tones.front().start / decoded.rate, 0, 0.001);
  EXPECT_NEAR(tones.back().end / decoded.rate, 0.5, 0.001);
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(tones[i].Hz(decoded.rate), 1193182.0 / divisor, 5);
    if (i > 0) {
      EXPECT_NEAR(tones[i].start, tones[i - 1].end, 1);
    }
  }
}

}  // namespace
