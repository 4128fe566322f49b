// dosrun's films read back with the libraries that wrote them: their frames
// against dosrun's PNG snapshots of the same moments, their sound against the
// speaker log, and films that cannot be written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vga_palette.h"
#include "platform/vga_render.h"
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

// Animated pictures keep the 16 colours exactly, and store only what changed:
// no frame that changes nothing.
TEST_F(Films, AnimationsShowTheSnapshotsExactly) {
  for (const char* name : {"film.webp", "film.gif"}) {
    SCOPED_TRACE(name);
    test_support::DosrunResult r =
        Run({"drox", "-e", MatchScript, "--time-limit", "424", "--from", "409", "--video", name});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<double> moments;
    for (const Snap& s : MatchSnaps) moments.push_back(s.moment - MatchFrom);
    film_test::Decoded film = film_test::DecodeFilm((dir_ / name).string(), moments);
    for (std::size_t i = 0; i < moments.size(); ++i) {
      EXPECT_EQ(Mismatch(film.frames[i], dir_ / MatchSnaps[i].file, 1, 0), 0) << MatchSnaps[i].file;
    }
    EXPECT_GT(film.frameCount, 20u);
    EXPECT_TRUE(film.partialFrames);
    EXPECT_EQ(film.idleFrames, 0u) << "frames that change nothing";
    EXPECT_NEAR(film.length, 15, 0.05);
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
      {{"--video", "film.mp4", "--video-quality", "best"}, "--video-quality takes low, medium or high, not 'best'"},
      {{"--video", "film.gif", "--video-quality", "high"},
       "--video-quality is for .mp4 and .webm films: an animated picture is lossless"},
      {{"--video", "film.webp", "--no-sound"}, "--no-sound is for .mp4 and .webm films: an animated picture has no sound"},
      // Film options without a film.
      {{"--video-scale", "4"}, "--video-scale is for a film: give --video FILE too"},
      {{"--from", "1", "--to", "2"}, "--from is for a film: give --video FILE too"},
      {{"--speed", "4"}, "--speed is for a film: give --video FILE too"},
      {{"--no-sound"}, "--no-sound is for a film: give --video FILE too"},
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

namespace {

// The palette colour nearest to a film's pixel.
int NearestColour(const pc::Rgb& got) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const pc::Rgb& c = pc::VgaPalette[static_cast<std::size_t>(i)];
    const int dr = got.r - c.r, dg = got.g - c.g, db = got.b - c.b;
    if (int d = dr * dr + dg * dg + db * db; d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// The pixels of a text film's frame whose nearest palette colour is not the
// one of the screen's pixel they show (the 4000 bytes of `page` drawn in
// 9-dot cells, no cursor), in the blink phase that fits the frame better.
std::size_t WrongColours(const test_support::RgbImage& frame, const test_support::Bytes& page) {
  std::size_t fewest = SIZE_MAX;
  for (bool blinkOn : {true, false}) {
    pc::DisplayView view;
    view.text = page.data();
    view.cursorVisible = false;
    pc::RenderOptions o;
    o.nineDot = true;
    o.blinkOn = blinkOn;
    o.textCursor = false;
    o.mouseCursor = false;
    std::vector<std::uint8_t> screen(720 * 400);
    pc::RenderIndexed(view, o, screen.data(), 720);
    std::size_t wrong = 0;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * 400 / frame.height) * 720 + x * 720 / frame.width;
        if (NearestColour(frame.At(x, y)) != screen[at]) ++wrong;
      }
    }
    fewest = std::min(fewest, wrong);
  }
  return fewest;
}

// gyfview's picture of every attribute, filmed: each pixel of the screen a
// 2x2 block of the film's, each in its own palette colour after the codec,
// shown at 4:3.
TEST_F(Films, TextFilmsKeepThePaletteColourOfEveryPixel) {
  fs::copy_file(fs::path(PC_FIXTURES) / "colours.gyf", dir_ / "colours.gyf");
  for (const char* name : {"film.mp4", "film.webm"}) {
    SCOPED_TRACE(name);
    test_support::DosrunResult r =
        Run({"gyfview", "colours.gyf", "-e", "wait 1500", "--video", name, "--bin", "screen.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    film_test::Decoded film = film_test::DecodeVideo((dir_ / name).string(), {1.4});
    ASSERT_EQ(film.frames[0].width, 1440);
    ASSERT_EQ(film.frames[0].height, 800);
    // Shown at 4:3 (WebM says so in whole display pixels: 1067x800).
    EXPECT_NEAR(1440.0 * film.aspectWidth / (800.0 * film.aspectHeight), 4.0 / 3, 0.001);
    EXPECT_EQ(WrongColours(film.frames[0], test_support::ReadBytes(dir_ / "screen.bin")), 0u);
  }
}

// The first picture and the first sound of a film play at the same moment,
// and each quality keeps to its sound rate (the tones of drox's title,
// which sound all along) and gives more of the picture for more bytes.
TEST_F(Films, SoundKeepsInStepAndToItsRate) {
  struct Case {
    const char* name;
    const char* quality;
    double kbps;
  } cases[] = {
      {"film.mp4", "low", 64},   {"film.mp4", "medium", 128},  {"film.mp4", "high", 192},
      {"film.webm", "low", 32},  {"film.webm", "medium", 64},  {"film.webm", "high", 128},
  };
  std::size_t pictureBytes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.quality);
    test_support::DosrunResult r = Run({"drox", "-e", "wait 12000", "--time-limit", "12", "--from", "2", "--video", c.name,
                                        "--video-scale", "1", "--video-quality", c.quality});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    film_test::Decoded film = film_test::DecodeVideo((dir_ / c.name).string(), {});
    EXPECT_NEAR(film.firstPicture, film.firstSound, 0.001);
    EXPECT_NEAR(static_cast<double>(film.soundBytes) * 8 / 1000 / 10, c.kbps, c.kbps * 0.1);
    const std::size_t bytes = static_cast<std::size_t>(fs::file_size(dir_ / c.name)) - film.soundBytes;
    if (std::string(c.quality) != "low") {
      EXPECT_GT(bytes, pictureBytes) << "more detail at a higher quality";
    }
    pictureBytes = bytes;
  }
  // Without the sound track, the same pictures.
  test_support::DosrunResult r = Run({"drox", "-e", "wait 12000", "--time-limit", "12", "--from", "2", "--video",
                                      "film.mp4", "--video-scale", "1", "--no-sound"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  film_test::Decoded film = film_test::DecodeVideo((dir_ / "film.mp4").string(), {5});
  EXPECT_EQ(film.rate, 0);
  EXPECT_TRUE(film.sound.empty());
  EXPECT_GE(film.frameCount, 10u);
  EXPECT_NEAR(film.length, 10, 0.05);
}

// A screen that does not change (a picture with nothing that blinks and no
// cursor) makes a film as long as the run in every format.
TEST_F(Films, AStillFilmKeepsItsLength) {
  test_support::Bytes page;
  for (int i = 0; i < 2000; ++i) page.insert(page.end(), {static_cast<unsigned char>('A' + i % 26), 0x1E});
  test_support::WriteBytes(dir_ / "still.gyf", page);
  for (const char* name : {"film.mp4", "film.webm", "film.webp", "film.gif"}) {
    SCOPED_TRACE(name);
    test_support::DosrunResult r = Run({"gyfview", "still.gyf", "-e", "wait 3000", "--video", name});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    film_test::Decoded film = film_test::DecodeFilm((dir_ / name).string(), {});
    EXPECT_NEAR(film.length, 3, 0.05) << film.frameCount << " frames";
  }
}

}  // namespace

namespace {

// An attribute of a file that keeps it as it is (chattr +i), taken off
// again at the end; where the system does not let this process set it (a
// user without the capability, a file system without attributes), `set` is
// false.
class ImmutableFile {
 public:
  explicit ImmutableFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags |= FS_IMMUTABLE_FL;
    set = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ~ImmutableFile() {
    int flags = 0;
    if (set && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool set = false;

 private:
  int fd_;
};

// A target that can be written to but not replaced is found before the run
// is filmed, not after the whole film is made.
TEST_F(Films, ATargetThatCannotBeReplacedIsFoundBeforeTheRun) {
  test_support::WriteText(dir_ / "old.mp4", "an older film");
  ImmutableFile keep(dir_ / "old.mp4");
  if (!keep.set) GTEST_SKIP() << "this user cannot make a file immutable here";
  test_support::DosrunResult r = Run({"drox", "-e", "wait 3000", "--time-limit", "4", "--video", "old.mp4"});
  EXPECT_EQ(r.exitCode, 125);
  EXPECT_NE(r.err.find("cannot write old.mp4: Operation not permitted"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("time limit reached"), std::string::npos) << "the run went on: " << r.err;
  EXPECT_EQ(test_support::ReadText(dir_ / "old.mp4"), "an older film");
}

// Waits until the dosrun whose standard error `errors` reads has written a
// snapshot into the FIFO `fifo` and closed it; false when dosrun ends first.
// What dosrun says meanwhile is added to `err`.
bool AwaitSnapshot(const fs::path& fifo, int errors, std::string& err) {
  // Opened without waiting for the writer; until one comes and goes, Linux
  // says neither readable nor hung up.
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  bool written = false;
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {errors, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[0].revents != 0) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n == 0) {
        written = true;
        break;
      }
    }
    if (p[1].revents != 0) {
      const ssize_t n = read(errors, buf, sizeof buf);
      if (n <= 0) break;
      err.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return written;
}

// A stop signal while dosrun films ends the run where it is, as closing the
// window does: the film is written up to that moment and dosrun says so. A
// second ends dosrun at once (and its unfinished film leaves nothing). The
// run tells the test where it is by a snapshot into a FIFO at 500 ms; then
// gyfview reads its standard input, a pipe the test holds open, so the run
// waits at that moment whenever the signals come. Several signals are sent
// while dosrun is stopped, so that they all come at once.
TEST_F(Films, AStopSignalEndsTheRunWithTheFilmWrittenASecondAtOnce) {
  struct Case {
    std::vector<int> signals;
    bool filmWritten;
  };
  const Case cases[] = {{{SIGINT}, true}, {{SIGTERM}, true}, {{SIGHUP}, true}, {{SIGINT, SIGTERM}, false}};
  const fs::path here = dir_ / "here.txt";
  ASSERT_EQ(::mkfifo(here.c_str(), 0600), 0);
  const std::string script = "wait 500; snap " + here.string() + "; key Enter; wait 500";
  for (const Case& c : cases) {
    const std::string film = (dir_ / ("stopped-" + std::to_string(c.signals.size()) + "-" +
                                      std::to_string(c.signals[0]) + ".mp4")).string();
    SCOPED_TRACE(film);
    int input[2], errors[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(errors), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(input[0], 0);
      dup2(errors[1], 2);
      for (int fd : {input[0], input[1], errors[0], errors[1]}) close(fd);
      // As a shell starts a command: the signals at their defaults, none blocked.
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execl(PC_DOSRUN, PC_DOSRUN, "gyfview", "-e", script.c_str(), "--video", film.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(errors[1]);
    std::string err;
    char buf[4096];
    ASSERT_TRUE(AwaitSnapshot(here, errors[0], err)) << err;
    if (c.signals.size() > 1) kill(pid, SIGSTOP);
    for (int sig : c.signals) kill(pid, sig);
    if (c.signals.size() > 1) kill(pid, SIGCONT);
    for (ssize_t n; (n = read(errors[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(input[1]);
    close(errors[0]);
    if (!c.filmWritten) {
      ASSERT_TRUE(WIFSIGNALED(status)) << err;
      EXPECT_TRUE(WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM) << WTERMSIG(status);
      EXPECT_FALSE(fs::exists(film));
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signals[0]);
    EXPECT_NE(err.find("dosrun: gyfview: ended by a signal after 500.000 ms of virtual time"), std::string::npos)
        << err;
    const film_test::Decoded decoded = film_test::DecodeVideo(film, {0.4});
    EXPECT_NEAR(decoded.length, 0.5, 0.05);
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.frames[0].width, 1440);
  }
}

}  // namespace
