// The film recorder against an encoder that keeps what it is handed: what a
// long run costs it, whatever the encoders do with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/film/film_recorder.h"
#include "platform/machine.h"

namespace {

constexpr pc::Nanos Second = pc::NanosPerSecond;

struct Handed {
  std::size_t frames = 0, samples = 0, largestSound = 0;
  double loudest = 0;
};

class KeepingEncoder final : public pc::film::FilmEncoder {
 public:
  explicit KeepingEncoder(Handed& handed) : handed_(handed) {}
  void Start(const pc::film::FilmPicture&) override {}
  void Frame(pc::Nanos, const std::uint32_t*) override { ++handed_.frames; }
  void Sound(const float* samples, std::size_t count) override {
    handed_.samples += count;
    handed_.largestSound = std::max(handed_.largestSound, count);
    for (std::size_t i = 0; i < count; ++i) handed_.loudest = std::max<double>(handed_.loudest, std::abs(samples[i]));
  }
  void Finish(pc::Nanos) override {}

 private:
  Handed& handed_;
};

// A still screen with a tone for minutes, the clock moving in one step (as
// dosrun's does while a program waits): the sound reaches the encoder in
// blocks no larger than a short film's, so the film's memory does not grow
// with the length of the wait.
TEST(FilmRecorder, ALongStillStretchIsHandedOverInSmallBlocks) {
  std::vector<std::uint8_t> page(pc::TextPageBytes, 0x07);
  pc::DisplayView view;
  view.text = page.data();
  view.cursorVisible = false;
  for (const pc::Nanos wait : {Second, 600 * Second}) {
    SCOPED_TRACE(wait / Second);
    Handed handed;
    pc::film::FilmRecorder film(pc::film::FilmKind::Mp4, std::make_unique<KeepingEncoder>(handed), {});
    film.ClockMoves(0, 1, view);
    film.SpeakerChanged(1, pc::PitHz / 440);
    film.ClockMoves(1, wait, view);
    film.Finish(wait, view);
    EXPECT_LE(handed.largestSound, static_cast<std::size_t>(pc::film::AudioRate / 4));
    EXPECT_NEAR(static_cast<double>(handed.samples), static_cast<double>(wait / Second) * pc::film::AudioRate,
                pc::film::AudioRate / 10.0);
    EXPECT_GT(handed.loudest, 0.1);  // the tone, all along
  }
}

}  // namespace
