// What a match shares of the programs' folder: the folder as the programs
// see it, within its bounds, and on the joining side a folder of the
// match's own that takes only what stays inside it and the bounds, and
// keeps, at the end, only what the run saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/session/shared_folder.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace pc::session {
namespace {

namespace fs = std::filesystem;
using test_support::ReadText;
using test_support::WriteText;

TEST(SharedFolder, TheFolderIsWhatTheProgramsCanOpenWithinTheBounds) {
  test_support::ScratchDir scratch(false, "pcshare");
  const fs::path top = scratch.path();
  WriteText(top / "a.gyf", std::string(4000, 'a'));
  fs::create_directories(top / "sub" / "deeper");
  WriteText(top / "sub" / "b.txt", "bee");
  fs::create_symlink("a.gyf", top / "inside");          // shared as what it leads to
  fs::create_symlink("/etc/passwd", top / "outside");   // the programs cannot open it
  FolderSnapshot folder;
  std::string why;
  ASSERT_TRUE(folder.Scan(top.string(), why)) << why;
  std::vector<std::string> paths;
  for (const SharedEntry& e : folder.Entries()) paths.push_back(e.path + (e.dir ? "/" : ""));
  EXPECT_EQ(paths, (std::vector<std::string>{"a.gyf", "inside", "sub/", "sub/b.txt", "sub/deeper/"}));
  const std::uint64_t digest = folder.Digest();
  WriteText(top / "sub" / "b.txt", "bea");
  ASSERT_TRUE(folder.Scan(top.string(), why));
  EXPECT_NE(folder.Digest(), digest);

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* says;
  };
  const std::vector<Case> beyond = {
      {"a file too large", [](const fs::path& t) { WriteText(t / "big.bin", std::string(MaxFileBytes + 1, 'x')); },
       "big.bin is 1.0 MB, more than the 1.0 MB a match shares of a file"},
      {"too many files", [](const fs::path& t) { for (std::size_t i = 0; i <= MaxFiles; ++i) WriteText(t / std::to_string(i), ""); },
       "more than the 256 files and folders"},
      {"too many bytes", [](const fs::path& t) { for (int i = 0; i < 9; ++i) WriteText(t / std::to_string(i), std::string(MaxFileBytes, 'x')); },
       "more than the 8.0 MB a match shares"},
      {"too deep", [](const fs::path& t) { fs::create_directories(t / "1/2/3/4/5/6/7/8/9"); }, "deeper than the 8 folders"},
  };
  for (const Case& c : beyond) {
    SCOPED_TRACE(c.what);
    test_support::ScratchDir s(false, "pcshare");
    c.make(s.path());
    EXPECT_FALSE(folder.Scan(s.path().string(), why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

// The joining side's folder takes the offering side's entries as they
// come, and refuses what would leave it or break the bounds, making
// nothing outside it.
TEST(SharedFolder, TheMatchsFolderTakesOnlyWhatStaysInside) {
  test_support::ScratchDir scratch(false, "pcshare");
  const fs::path top = scratch.path();
  using protocol::File;
  using protocol::FileBytes;
  struct Case {
    const char* what;
    std::vector<protocol::Message> sent;
    const char* says;  // "" when it is all taken
  };
  const std::vector<Case> cases = {
      {"a file and a folder", {File{"sub", true, true, 0}, File{"sub/a", false, true, 3}, FileBytes{"abc"}}, ""},
      {"a name climbing out", {File{"../out", false, true, 1}}, "a file name no folder of a match holds"},
      {"an absolute name", {File{"/tmp/out", false, true, 1}}, "a file name no folder"},
      {"an empty part", {File{"a//b", false, true, 1}}, "a file name no folder"},
      {"a folder not sent", {File{"nothere/a", false, true, 1}}, "a file of a folder it did not send"},
      {"the same name twice", {File{"a", false, true, 0}, File{"a", false, true, 0}}, "cannot write"},
      {"bytes beyond the size", {File{"a", false, true, 1}, FileBytes{"ab"}}, "more of a file than its size"},
      {"a file too large", {File{"a", false, true, MaxFileBytes + 1}}, "more files than a match shares"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MatchFolder folder;
    std::string why;
    const fs::path path = top / ("m" + std::to_string(n++));
    ASSERT_TRUE(folder.Make(path.string(), why)) << why;
    bool taken = true;
    for (const protocol::Message& m : c.sent) {
      if (const auto* f = std::get_if<File>(&m)) taken = folder.Take(*f, why);
      if (const auto* b = std::get_if<FileBytes>(&m)) taken = folder.Take(*b, why);
      if (!taken) break;
    }
    EXPECT_EQ(taken, std::string(c.says).empty()) << why;
    if (!taken) {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    folder.Tidy();
  }
  EXPECT_FALSE(fs::exists(top / "out"));
  EXPECT_FALSE(fs::exists("/tmp/out"));
}

// A copy of a folder, its digest the folder's; at the end what is as it
// came goes, and what the run saved (or changed) stays with its folder.
TEST(SharedFolder, AtTheEndOnlyWhatTheRunSavedStays) {
  test_support::ScratchDir scratch(false, "pcshare");
  const fs::path own = scratch.path() / "own";
  fs::create_directories(own / "sub");
  WriteText(own / "a.gyf", "first");
  WriteText(own / "sub" / "b.gyf", "second");
  FolderSnapshot folder;
  std::string why;
  ASSERT_TRUE(folder.Scan(own.string(), why)) << why;
  for (bool saves : {false, true}) {
    SCOPED_TRACE(saves ? "the run saved" : "nothing saved");
    const fs::path match = scratch.path() / (saves ? "saved" : "not");
    MatchFolder copy;
    ASSERT_TRUE(copy.Make(match.string(), why)) << why;
    ASSERT_TRUE(copy.CopyOf(folder, why)) << why;
    EXPECT_EQ(ReadText(match / "sub" / "b.gyf"), "second");
    if (saves) {
      WriteText(match / "a.gyf", "changed");
      WriteText(match / "sub" / "new.gyf", "new");
    }
    EXPECT_EQ(copy.Tidy(), saves);
    EXPECT_EQ(fs::exists(match), saves);
    if (saves) {
      EXPECT_EQ(ReadText(match / "a.gyf"), "changed");
      EXPECT_EQ(ReadText(match / "sub" / "new.gyf"), "new");
      EXPECT_FALSE(fs::exists(match / "sub" / "b.gyf"));
    }
  }
}

}  // namespace
}  // namespace pc::session
