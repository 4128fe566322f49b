// dosrun as a user runs it: a separate process, options, scripts, snapshot
// files, what it says and its exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dosrun_child.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using test_support::ReadText;

// Each test gets a scratch directory of its own, and the relative file names in its arguments are
// looked up there.
class Dosrun : public ::testing::Test {
 protected:
  // Runs dosrun in the test's directory.
  test_support::DosrunResult Run(const std::vector<std::string>& args) { return test_support::RunDosrun(args, dir_); }

  test_support::ScratchDir scratch_{false, "dosrun_test"};
  // A reference into scratch_, which must therefore stay declared first: members are initialised
  // in order of declaration.
  const fs::path& dir_ = scratch_.path();
};

TEST_F(Dosrun, RunsAScriptAndWritesEachKindOfSnapshot) {
  // The script never presses Esc, so the run ends with the demo waiting for input, which still
  // counts as exit code 0.
  test_support::DosrunResult o = Run({"demo", "-e", "text \"hi\"; snap mid.txt; key Space; text ab", "--text", "screen.txt", "--bin",
                   "page.bin", "--png", "screen.png", "--speaker", "speaker.log", "--wav", "speaker.wav"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.err.find("demo: waiting for input after"), std::string::npos) << o.err;
  std::string text = ReadText(dir_ / "screen.txt");
  EXPECT_EQ(text.substr(0, 39), "Demo: type keys; Space beeps, Esc ends.");
  // A text row is 80 characters and a line feed, so offset 81 is the start of row 2.
  EXPECT_EQ(text.substr(81, 5), "hi ab");
  EXPECT_EQ(ReadText(dir_ / "mid.txt").substr(81, 3), "hi ");
  std::string page = ReadText(dir_ / "page.bin");
  // 80 by 25 cells of two bytes, character then attribute; row 2 starts at byte 80 * 2 = 160.
  ASSERT_EQ(page.size(), 4000u);
  EXPECT_EQ(page[160], 'h');
  EXPECT_EQ(static_cast<unsigned char>(page[161]), 0x1E);  // yellow on blue
  // The PNG signature has one byte ahead of its letters.
  EXPECT_EQ(ReadText(dir_ / "screen.png").substr(1, 3), "PNG");
  EXPECT_EQ(ReadText(dir_ / "speaker.log"), "40.000 440\n140.000 off\n");
  EXPECT_EQ(ReadText(dir_ / "speaker.wav").substr(0, 4), "RIFF");
}

TEST_F(Dosrun, ExitCodesAndWhatItSays) {
  struct Case {
    std::vector<std::string> args;
    // Zero covers a normal end and a stop at the time limit alike; 125 marks a request that dosrun
    // itself turns down.
    int code;
    const char* says;
  } cases[] = {
      {{"demo", "-e", "key Esc"}, 0, "demo: normal end"},
      {{"demo", "-e", "wait 5000", "--time-limit", "2"}, 0, "time limit reached after 2000.000 ms"},
      {{"demo", "-e", "key Nope"}, 125, "dosrun: script line 1: unknown key 'Nope'"},
      {{"nosuch"}, 125, "no program named nosuch"},
      {{"demo", "--frobnicate"}, 125, "unknown option --frobnicate"},
      {{"demo", "--time-limit", "-5"}, 125, "dosrun: --time-limit takes seconds, not '-5'"},
      {{"demo", "--attr", "1G"}, 125, "dosrun: --attr takes two hex digits, not '1G'"},
      {{"demo", "-e", "snap x.gif"}, 125, "dosrun: snapshot x.gif:"},
      {{}, 125, "usage: dosrun"},
  };
  for (const Case& c : cases) {
    test_support::DosrunResult o = Run(c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(o.exitCode, c.code) << line;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << line << "\n" << o.err;
  }
}

TEST_F(Dosrun, OptionsAfterTheProgramAndArgumentsAfterTheDoubleDash) {
  // The second -e comes after the double dash and so goes to the demo, not to dosrun. With -q even
  // the closing message is left out.
  test_support::DosrunResult o = Run({"-q", "demo", "-e", "key Esc", "--", "-e", "x"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.err, "");
}

// dosrun's own files (the script, a snap's, the end's) are found from where
// it started; -C is where the program's own names are found.
TEST_F(Dosrun, ItsOwnFilesFromWhereItStartedTheProgramsFromItsDirectory) {
  fs::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "script.txt") << "# a comment\nkey Space\ntext \"x\"\nkey F2\ntext \"pic\\n\"\nsnap shot.txt\nkey F10\n";
  test_support::DosrunResult o = Run({"gyfedit", "-s", "script.txt", "-C", "sub", "--text", "end.txt", "-q"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "pic.gyf"));
  EXPECT_EQ(ReadText(dir_ / "shot.txt").substr(0, 1), "x");
  EXPECT_TRUE(fs::exists(dir_ / "end.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "sub" / "shot.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "sub" / "end.txt"));
}

// A script is read as the run goes, but checked whole first: an error on a
// late line, even of a script from a pipe, stops dosrun before the program
// runs (the snapshot before it is never written), naming its line.
TEST_F(Dosrun, AnErrorLateInAScriptFromAPipeStopsItBeforeTheRun) {
  const fs::path fifo = dir_ / "script.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    std::ofstream out(fifo);
    out << "text \"x\"\nsnap early.txt\n";
    for (int i = 0; i < 50000; ++i) out << "key Space\nwait 30\n";
    out << "key Nope\n";
  });
  test_support::DosrunResult o = Run({"demo", "-s", fifo.string(), "-e", "key Esc"});
  writer.join();
  EXPECT_EQ(o.exitCode, 125);
  EXPECT_NE(o.err.find("dosrun: script line 100003: unknown key 'Nope'"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dir_ / "early.txt"));
}

}  // namespace
