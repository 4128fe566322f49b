// A run of the real editor on the terminal host, recorded as it goes, plays
// back in dosrun to the screens the terminal showed, at the same moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "host/session/record.h"
#include "tests/session/pty_program.h"
#include "tests/session/replay_moments.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/scratch_dir.h"

namespace pc::session::testing {
namespace {

TEST(RecordTerminal, ReplaysToTheScreensTheTerminalShowed) {
  test_support::ScratchDir scratch(false, "pcsession");
  const std::string dir = scratch.path().string();
  const std::string record = dir + "/run.rec";
  std::vector<std::vector<std::string>> shown;
  {
    PtyProgram editor(PC_BIN_DIR "/gyfedit", {}, dir, {"PCHOST_RECORD=" + record});
    ASSERT_TRUE(editor.ReadUntil([&] { return editor.Shows("ABOUT"); }));
    editor.Drain(300);
    shown.push_back(editor.Rows());
    // Each burst of keys, then the screen once it has settled.
    const std::vector<std::pair<std::string, std::string>> bursts = {
        {"\r", ""}, {"Hello, record", "Hello, record"}, {"\x1bOP", "GYF HELP"}, {"\x1b", ""}};
    for (const auto& [keys, shows] : bursts) {
      editor.Send(keys);
      if (!shows.empty()) {
        ASSERT_TRUE(editor.ReadUntil([&] { return editor.Shows(shows); })) << shows;
      }
      editor.Drain(400);
      shown.push_back(editor.Rows());
    }
    // Ended from outside: the record keeps the moment.
    editor.Signal(SIGTERM);
    ASSERT_NE(editor.Wait(), -1);
  }
  Record r = ReadRecordFile(record);
  EXPECT_EQ(r.header.program, "gyfedit");
  EXPECT_TRUE(r.ended);
  std::vector<unsigned> moments = QuietMoments(r);
  // The Enter that closes the about box, the typing, F1, Esc.
  ASSERT_EQ(moments.size(), shown.size());
  std::vector<std::string> files;
  for (std::size_t i = 0; i < moments.size(); ++i) files.push_back(dir + "/snap" + std::to_string(i) + ".txt");
  test_support::DosrunResult replay = test_support::RunDosrun({"--replay", record, "-e", SnapScript(moments, files)}, dir);
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i) + " at " + std::to_string(moments[i]) + " ms");
    EXPECT_EQ(TextRows(files[i]), shown[i]);
  }
}

// The game at no waiting runs through hours of machine time in a second or
// two. With no input its record grows by a few bytes only, whatever the
// machine time, and its replay runs to the record's end.
TEST(RecordTerminal, AQuietRunAtNoWaitingStaysSmall) {
  test_support::ScratchDir scratch(false, "pcsession");
  const std::string dir = scratch.path().string();
  const std::string record = dir + "/quiet.rec";
  constexpr Nanos Far = 3600 * NanosPerSecond;
  Record r;
  {
    PtyProgram game(PC_BIN_DIR "/drox", {}, dir, {"PCHOST_RECORD=" + record, "PCHOST_SPEED=max"});
    // Until the record says an hour of machine time has passed (its frames
    // are whole when read; one being written reads as cut short).
    auto farEnough = [&] {
      try {
        r = ReadRecordFile(record);
      } catch (const RecordError&) {
        return false;
      }
      return r.last >= Far;
    };
    EXPECT_TRUE(game.ReadUntil(farEnough, 60000)) << "the record reached " << r.last / NanosPerMilli << " ms";
    game.Signal(SIGTERM);
    ASSERT_NE(game.Wait(), -1);
  }
  r = ReadRecordFile(record);
  EXPECT_TRUE(r.ended);
  EXPECT_GE(r.last, Far);
  EXPECT_LT(std::filesystem::file_size(record), 1024u) << "for " << r.last / NanosPerSecond << " s of machine time";
  test_support::DosrunResult replay = test_support::RunDosrun({"--replay", record}, dir);
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  char end[64];
  std::snprintf(end, sizeof end, "after %.3f ms", static_cast<double>(r.last) / 1e6);
  EXPECT_NE(replay.err.find(end), std::string::npos) << replay.err;
}

}  // namespace
}  // namespace pc::session::testing
