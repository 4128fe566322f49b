// dosrun's films read back with the libraries that wrote them: their frames
// against dosrun's PNG snapshots of the same moments, their sound against the
// speaker log, and films that cannot be written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vga_palette.h"
#include "tests/film/film_decode.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/png_read.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tone_analysis.h"

namespace {

namespace fs = std::filesystem;

struct Snap {
  const char* file;
  double moment;  // seconds of machine time
};

// drox's match from its start: player 1 climbs to player 2's height and
// fires a bolt that ends it; then the game-over screen.
const char* const MatchScript =
    "wait 410500; key Space; wait 1000; snap match.png; pace 60;"
    "text \"sssssssssssssssssssssssssssssss\"; text \"q7c\"; text \"a\"; wait 9000; snap over.png";
const Snap MatchSnaps[] = {{"match.png", 411.5}, {"over.png", 423.4}};
constexpr double MatchFrom = 409;

// The share of pixels of `film` that differ from the graphics snapshot
// `png` (640x480 colour numbers) scaled by `scale`, by more than `tolerance`
// in a channel.
double Mismatch(const test_support::RgbImage& film, const fs::path& png, int scale, int tolerance) {
  test_support::IndexedImage snap = test_support::ReadIndexedPng(png.string());
  EXPECT_EQ(film.width, snap.width * scale);
  EXPECT_EQ(film.height, snap.height * scale);
  if (film.width != snap.width * scale || film.height != snap.height * scale) return 1;
  std::size_t bad = 0;
  for (int y = 0; y < film.height; ++y) {
    for (int x = 0; x < film.width; ++x) {
      pc::Rgb want = pc::VgaPalette[snap.At(x / scale, y / scale)];
      pc::Rgb got = film.At(x, y);
      if (std::abs(got.r - want.r) > tolerance || std::abs(got.g - want.g) > tolerance ||
          std::abs(got.b - want.b) > tolerance) {
        ++bad;
      }
    }
  }
  return static_cast<double>(bad) / (static_cast<double>(film.width) * film.height);
}

struct LoggedTone {
  double start, end, hz;  // seconds of machine time
};

// The tones of a speaker log that sound at all.
std::vector<LoggedTone> LoggedTones(const fs::path& log) {
  std::vector<LoggedTone> tones;
  std::istringstream in(test_support::ReadText(log));
  double ms = 0;
  std::string what;
  while (in >> ms >> what) {
    if (!tones.empty() && tones.back().end < 0) tones.back().end = ms / 1000;
    if (what != "off") tones.push_back({ms / 1000, -1, std::stod(what)});
  }
  std::erase_if(tones, [](const LoggedTone& t) { return t.end >= 0 && t.end <= t.start; });
  return tones;
}

// A lossy codec blurs an edge now and then (most at the start, while the
// encoder settles), which the measurement takes for a short tone of another
// pitch, or a short rest, between two parts of one tone: such a sliver of
// less than 10 ms goes, and the parts are one tone again.
std::vector<test_support::MeasuredTone> WithoutSlivers(const std::vector<test_support::MeasuredTone>& tones,
                                                        int rate) {
  std::vector<test_support::MeasuredTone> out;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const test_support::MeasuredTone& t = tones[i];
    const double near = 0.01 * rate;
    const bool sliver = t.Length() < near && !out.empty() && i + 1 < tones.size() &&
                        t.start - out.back().end < near && tones[i + 1].start - t.end < near;
    if (sliver) continue;
    if (!out.empty() && t.start - out.back().end < near &&
        std::abs(out.back().Hz(rate) - t.Hz(rate)) < 0.005 * t.Hz(rate)) {
      out.back().end = t.end;
      continue;
    }
    out.push_back(t);
  }
  return out;
}

// The film's tones where the log has them: from `from`, `speed` times faster.
void ExpectTones(const film_test::Decoded& film, const fs::path& log, double from, double to, double speed) {
  std::vector<test_support::MeasuredTone> measured =
      WithoutSlivers(test_support::MeasureTones(film.sound, 0.2), film.rate);
  std::vector<LoggedTone> logged = LoggedTones(log);
  std::erase_if(logged, [&](const LoggedTone& t) { return (t.end >= 0 && t.end <= from) || t.start >= to; });
  for (LoggedTone& t : logged) t.start = std::max(t.start, from);

  ASSERT_FALSE(logged.empty());
  ASSERT_EQ(measured.size(), logged.size());
  for (std::size_t i = 0; i < logged.size(); ++i) {
    const double start = (logged[i].start - from) / speed;
    EXPECT_NEAR(measured[i].start / film.rate, start, 0.001) << "tone " << i;
    EXPECT_NEAR(measured[i].Hz(film.rate), logged[i].hz, logged[i].hz * 0.01) << "tone " << i;
    if (logged[i].end >= 0 && logged[i].end < to) {
      EXPECT_NEAR(measured[i].end / film.rate, (logged[i].end - from) / speed, 0.001) << "tone " << i;
    }
  }
}

class Films : public ::testing::Test {
 protected:
  test_support::DosrunResult Run(std::vector<std::string> args) {
    return test_support::RunDosrun(args, dir_);
  }
  test_support::ScratchDir scratch_{false, "film_test"};
  const fs::path& dir_ = scratch_.path();
};

// The title's first tones, cut from the run (one already sounding at the
// cut), a later part of its sweep as a timelapse, and the match: the
// pictures at the snapshots' moments and every tone.
TEST_F(Films, VideosShowTheSnapshotsAndSoundTheSpeakerLog) {
  for (const char* name : {"film.mp4", "film.webm"}) {
    SCOPED_TRACE(name);
    test_support::DosrunResult r = Run({"drox", "-e", "wait 4000; snap title.png", "--time-limit", "16", "--from",
                                        "3", "--to", "14", "--video", name, "--speaker", "speaker.log"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    film_test::Decoded film = film_test::DecodeVideo((dir_ / name).string(), {1.5});
    EXPECT_LT(Mismatch(film.frames[0], dir_ / "title.png", 2, 48), 0.005);
    EXPECT_NEAR(static_cast<double>(film.sound.size()) / film.rate, 11, 0.05);
    ExpectTones(film, dir_ / "speaker.log", 3, 14, 1);

    // Four times as fast: the tones a quarter as long, at their pitches.
    r = Run({"drox", "-e", "wait 30000; snap sweep.png", "--time-limit", "60", "--from", "20", "--to", "50", "--speed",
             "4", "--video", name, "--speaker", "speaker.log"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    film = film_test::DecodeVideo((dir_ / name).string(), {2.5});
    EXPECT_LT(Mismatch(film.frames[0], dir_ / "sweep.png", 2, 48), 0.005);
    EXPECT_NEAR(static_cast<double>(film.sound.size()) / film.rate, 7.5, 0.05);
    ExpectTones(film, dir_ / "speaker.log", 20, 50, 4);

    r = Run({"drox", "-e", MatchScript, "--time-limit", "424", "--from", "409", "--video", name});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<double> moments;
    for (const Snap& s : MatchSnaps) moments.push_back(s.moment - MatchFrom);
    film = film_test::DecodeVideo((dir_ / name).string(), moments);
    for (std::size_t i = 0; i < moments.size(); ++i) {
      EXPECT_LT(Mismatch(film.frames[i], dir_ / MatchSnaps[i].file, 2, 48), 0.005) << MatchSnaps[i].file;
    }
  }
}

// Animated pictures keep the 16 colours exactly, and store only what changed.
TEST_F(Films, AnimationsShowTheSnapshotsExactly) {
  for (const char* name : {"film.webp", "film.gif"}) {
    SCOPED_TRACE(name);
    test_support::DosrunResult r =
        Run({"drox", "-e", MatchScript, "--time-limit", "424", "--from", "409", "--video", name});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<double> moments;
    for (const Snap& s : MatchSnaps) moments.push_back(s.moment - MatchFrom);
    film_test::Decoded film = std::string(name).ends_with(".gif") ? film_test::DecodeGif((dir_ / name).string(), moments)
                                                                  : film_test::DecodeWebp((dir_ / name).string(), moments);
    for (std::size_t i = 0; i < moments.size(); ++i) {
      EXPECT_EQ(Mismatch(film.frames[i], dir_ / MatchSnaps[i].file, 1, 0), 0) << MatchSnaps[i].file;
    }
    EXPECT_GT(film.frameCount, 20u);
    EXPECT_TRUE(film.partialFrames);
  }
}

// A film that cannot be written says why, leaves nothing under its name, and
// an older film of that name stays as it was.
TEST_F(Films, AFilmThatCannotBeWrittenLeavesNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--video", "film.avi"}, "film.avi: a film's name ends in .mp4, .webm, .webp or .gif"},
      {{"--video", "no/such/film.mp4"}, "cannot write no/such/film.mp4"},
      {{"--video", "film.mp4", "--video-scale", "0"}, "--video-scale takes a whole number 1..8, not '0'"},
      {{"--video", "film.mp4", "--speed", "x"}, "--speed takes a number from 1 up, not 'x'"},
      {{"--video", "film.mp4", "--from", "5", "--to", "2"}, "a film's end comes after its start"},
      {{"--video", "film.mp4", "--from", "99"}, "the run ended before the film's start"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"drox", "-e", "wait 3000", "--time-limit", "4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test_support::DosrunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 125) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(dir_));

  // A full disk, for each kind: the film fails, the old one stays.
  for (const char* name : {"old.mp4", "old.webm", "old.webp", "old.gif"}) {
    test_support::WriteText(dir_ / name, "an older film");
    {
      test_support::FileSizeLimit full(4000);
      test_support::DosrunResult r = Run({"drox", "-e", MatchScript, "--time-limit", "424", "--from", "409",
                                          "--video", name});
      EXPECT_EQ(r.exitCode, 125) << name;
      EXPECT_NE(r.err.find(std::string("cannot write ") + name), std::string::npos) << r.err;
    }
    EXPECT_EQ(test_support::ReadText(dir_ / name), "an older film");
  }
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string file = entry.path().filename().string();
    EXPECT_TRUE(file.starts_with("old.") || file.ends_with(".png")) << file;
  }
}

}  // namespace
