// dosrun as a user runs it: a separate process, options, scripts, snapshot
// files, what it says and its exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Dosrun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dosrun_test_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs dosrun in the test's directory.
  Outcome Run(const std::vector<std::string>& args) {
    std::string cmd = "cd '" + dir_.string() + "' && '" DOSRUN_PATH "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >out.txt 2>err.txt </dev/null";
    Outcome o;
    int status = std::system(cmd.c_str());
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = Slurp(dir_ / "out.txt");
    o.err = Slurp(dir_ / "err.txt");
    return o;
  }

  fs::path dir_;
};

TEST_F(Dosrun, RunsAScriptAndWritesEachKindOfSnapshot) {
  Outcome o = Run({"demo", "-e", "text \"hi\"; snap mid.txt; key Space; text ab", "--text", "screen.txt", "--bin",
                   "page.bin", "--png", "screen.png", "--speaker", "speaker.log", "--wav", "speaker.wav"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.err.find("demo: waiting for input after"), std::string::npos) << o.err;
  std::string text = Slurp(dir_ / "screen.txt");
  EXPECT_EQ(text.substr(0, 39), "Demo: type keys; Space beeps, Esc ends.");
  EXPECT_EQ(text.substr(81, 5), "hi ab");
  EXPECT_EQ(Slurp(dir_ / "mid.txt").substr(81, 3), "hi ");
  std::string page = Slurp(dir_ / "page.bin");
  ASSERT_EQ(page.size(), 4000u);
  EXPECT_EQ(page[160], 'h');
  EXPECT_EQ(static_cast<unsigned char>(page[161]), 0x1E);  // yellow on blue
  EXPECT_EQ(Slurp(dir_ / "screen.png").substr(1, 3), "PNG");
  EXPECT_EQ(Slurp(dir_ / "speaker.log"), "40.000 440\n140.000 off\n");
  EXPECT_EQ(Slurp(dir_ / "speaker.wav").substr(0, 4), "RIFF");
}

TEST_F(Dosrun, ExitCodesAndWhatItSays) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"demo", "-e", "key Esc"}, 0, "demo: normal end"},
      {{"demo", "-e", "wait 5000", "--time-limit", "2"}, 0, "time limit reached after 2000.000 ms"},
      {{"demo", "-e", "key Nope"}, 125, "dosrun: script line 1: unknown key 'Nope'"},
      {{"nosuch"}, 125, "no program named nosuch"},
      {{"demo", "--frobnicate"}, 125, "unknown option --frobnicate"},
      {{"demo", "-e", "snap x.gif"}, 125, "dosrun: snapshot x.gif:"},
      {{}, 125, "usage: dosrun"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(o.code, c.code) << line;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << line << "\n" << o.err;
  }
}

TEST_F(Dosrun, OptionsAfterTheProgramAndArgumentsAfterTheDoubleDash) {
  Outcome o = Run({"-q", "demo", "-e", "key Esc", "--", "-e", "x"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
}

TEST_F(Dosrun, ScriptFromAFileAndTheProgramsDirectory) {
  fs::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "script.txt") << "# a comment\ntext \"x\"\nsnap shot.txt\nkey Esc\n";
  Outcome o = Run({"demo", "-s", "script.txt", "-C", "sub", "-q"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "shot.txt"));
}

}  // namespace
