// dosrun's progress line for a film, on a clock of the test's: nothing for a
// film made quickly, then a line rewritten in place, and the line cleared
// before what comes after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/dosrun/film_progress.h"

namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;
constexpr pc::Nanos Second = pc::NanosPerSecond;

// What the progress line writes, as a terminal receives it.
class Written {
 public:
  Written() : out_(open_memstream(&data_, &size_)) {}
  ~Written() {
    std::fclose(out_);
    std::free(data_);
  }
  std::FILE* File() const { return out_; }
  std::string Text() {
    std::fflush(out_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* out_;
};

struct Progress : ::testing::Test {
  Time now{};
  dosrun::FilmProgress::Clock clock = [this] { return now; };
  Written out;
};

TEST_F(Progress, AQuickFilmSaysNothing) {
  {
    dosrun::FilmProgress p(out.File(), "film.mp4", 0, 30 * Second, clock);
    for (int i = 1; i <= 9; ++i) {
      now += 100ms;
      p.Filmed(static_cast<pc::Nanos>(i) * Second);
    }
    p.Finishing();
    p.Clear();
  }
  EXPECT_EQ(out.Text(), "");
}

TEST_F(Progress, ALongFilmSaysHowFarItIsUntilItEnds) {
  {
    dosrun::FilmProgress p(out.File(), "film.mp4", 400 * Second, 430 * Second, clock);
    now += 1s;
    p.Filmed(412 * Second + Second / 3);
    EXPECT_EQ(out.Text(), "\rdosrun: filming film.mp4: 12.3 of 30.0 s of the run (41 %)\x1b[K");
    // Rewritten at most five times a second.
    now += 100ms;
    p.Filmed(413 * Second);
    EXPECT_EQ(out.Text().find("13.0"), std::string::npos);
    now += 100ms;
    p.Filmed(440 * Second);  // past the film's end: its whole length
    EXPECT_TRUE(out.Text().ends_with("\rdosrun: filming film.mp4: 30.0 of 30.0 s of the run (100 %)\x1b[K"));
    p.Finishing();
    EXPECT_TRUE(out.Text().ends_with("\rdosrun: filming film.mp4: finishing\x1b[K"));
  }
  // Gone when the film is made, before whatever dosrun says next.
  EXPECT_TRUE(out.Text().ends_with("finishing\x1b[K\r\x1b[K"));
}

TEST_F(Progress, AFilmToTheRunsEndSaysItsSecondsSoFar) {
  dosrun::FilmProgress p(out.File(), "a b.webm", 0, pc::NoDeadline, clock);
  now += 2s;
  p.Filmed(75 * Second);
  EXPECT_EQ(out.Text(), "\rdosrun: filming a b.webm: 75.0 s of the run\x1b[K");
  p.Clear();
  p.Clear();
  EXPECT_TRUE(out.Text().ends_with("run\x1b[K\r\x1b[K"));
}

}  // namespace
