// The film encoders as a module of their own: a program maps none of their
// libraries until it films, finds the module beside itself, and says what is
// wrong at the moment a film is asked for when the module or a library of
// it is missing, while it still runs without a film.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/film/encoder_module.h"
#include "host/film/film_encoder.h"
#include "host/film/film_error.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The libraries only films use, as ldd and the maps name them (libopus is
// not among them: the sound server's client library brings it through libsndfile).
const char* const EncoderLibraries[] = {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample",
                                        "libwebp",    "libgif",      "libx264",   "libvpx"};

std::vector<std::string> EncoderLibrariesIn(const std::string& listing) {
  std::vector<std::string> found;
  for (const char* name : EncoderLibraries) {
    if (listing.find(name) != std::string::npos) found.emplace_back(name);
  }
  return found;
}

TEST(FilmModule, ProgramsLinkNoEncoderLibrary) {
  for (const char* program : {"gyfedit", "gyfview", "drox", "dosrun"}) {
    const std::string path = (fs::path(PC_DOSRUN).parent_path() / program).string();
    test_support::ChildResult ldd = test_support::RunChild("/usr/bin/ldd", {path});
    ASSERT_EQ(ldd.exitCode, 0) << program << ": " << ldd.err;
    EXPECT_EQ(EncoderLibrariesIn(ldd.out), std::vector<std::string>{}) << program;
  }
}

// In this process (which links what the programs link to film): nothing of
// the encoders before the first film, the module and its libraries after.
TEST(FilmModule, EncodersAreMappedAtTheFirstFilm) {
  EXPECT_EQ(EncoderLibrariesIn(test_support::ReadText("/proc/self/maps")), std::vector<std::string>{});
  EXPECT_EQ(test_support::ReadText("/proc/self/maps").find("film-encoders"), std::string::npos);
  test_support::ScratchDir scratch(false, "film_module_test");
  {
    std::unique_ptr<pc::film::FilmEncoder> film = pc::film::OpenEncoder((scratch.path() / "a.gif").string());
    film->Start({8, 8});
    const std::vector<std::uint32_t> black(64, 0);
    film->Frame(0, black.data());
    film->Finish(pc::NanosPerSecond);
  }
  EXPECT_TRUE(fs::exists(scratch.path() / "a.gif"));
  const std::string maps = test_support::ReadText("/proc/self/maps");
  EXPECT_NE(maps.find("film-encoders.so"), std::string::npos);
  EXPECT_NE(maps.find("libavcodec"), std::string::npos);
  EXPECT_NE(maps.find("libgif"), std::string::npos);
}

// A copy of dosrun in a folder of its own, laid out as the build lays out
// its programs and the module.
class Relocated : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = fs::path(PC_DOSRUN).parent_path();
    module_ = (scratch_.path() / "bin" / fs::path(PC_FILM_MODULE).lexically_relative(bin)).lexically_normal();
    fs::create_directories(scratch_.path() / "bin");
    fs::create_directories(module_.parent_path());
    fs::create_directories(scratch_.path() / "work");
    fs::copy_file(PC_DOSRUN, Dosrun());
  }
  std::string Dosrun() const { return (scratch_.path() / "bin" / "dosrun").string(); }
  test_support::ChildResult Run(const std::vector<std::string>& film) {
    std::vector<std::string> args = {"drox", "-e", "wait 1000", "--time-limit", "2"};
    args.insert(args.end(), film.begin(), film.end());
    return test_support::RunChild(Dosrun(), args, scratch_.path() / "work");
  }

  test_support::ScratchDir scratch_{false, "film_module_test"};
  fs::path module_;
};

TEST_F(Relocated, AMissingOrBrokenModuleIsSaidWhenAFilmIsAskedFor) {
  struct Case {
    const char* what;
    const char* module;  // copied into place; nullptr: nothing there; "": a file that is no library
    std::string says;
  } cases[] = {
      {"no module", nullptr, "dosrun: the film encoders are not installed (no " + module_.string() + ")"},
      {"not a library", "", "dosrun: the film encoders cannot be loaded: " + module_.string()},
      {"a library of its own missing", PC_MODULE_NEEDING_GONE,
       "dosrun: the film encoders cannot be loaded: libfilm_test_gone.so: cannot open shared object file"},
      {"another module", PC_MODULE_WITHOUT_ENTRY,
       "dosrun: the film encoders " + module_.string() + " are not this program's (they lack " +
           pc::film::ModuleEntryName + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(module_);
    if (c.module != nullptr && *c.module == '\0') test_support::WriteText(module_, "not a shared library\n");
    if (c.module != nullptr && *c.module != '\0') fs::copy_file(c.module, module_);
    for (const char* name : {"film.mp4", "film.gif"}) {
      test_support::ChildResult r = Run({"--video", name});
      EXPECT_EQ(r.exitCode, 125) << name;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Without a film the program runs as ever.
    EXPECT_EQ(Run({"--png", "title.png"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(scratch_.path() / "work" / "title.png"));
    fs::remove(scratch_.path() / "work" / "title.png");
    EXPECT_TRUE(fs::is_empty(scratch_.path() / "work"));
  }
  // With the module in place, films are made, also through a link to the
  // program from elsewhere.
  fs::remove(module_);
  fs::copy_file(PC_FILM_MODULE, module_);
  fs::create_symlink(Dosrun(), scratch_.path() / "work" / "dosrun-link");
  test_support::ChildResult r = test_support::RunChild(
      (scratch_.path() / "work" / "dosrun-link").string(),
      {"drox", "-e", "wait 1000", "--time-limit", "2", "--video", "film.gif"}, scratch_.path() / "work");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(scratch_.path() / "work" / "film.gif"));
}

}  // namespace
