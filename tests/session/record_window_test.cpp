// A run of the real editor in a window (on a private X server), recorded
// as it goes, plays back in dosrun to the screens the window showed, at the
// same moments: keys, and the mouse painting.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "host/session/record.h"
#include "tests/sdl/xvfb_harness.h"
#include "tests/session/replay_moments.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/files.h"

namespace pc::session::testing {
namespace {

namespace x = pc::sdl::testing;
using namespace std::chrono_literals;

using RecordWindow = x::XServerTest;

TEST_F(RecordWindow, ReplaysToTheScreensTheWindowShowed) {
  x::Session windows(Server());
  const std::string record = windows.Dir() + "/run.rec";
  x::WindowProgram p = windows.Start("gyfedit", {}, {"PCHOST_RECORD=" + record});
  // Each burst of input, and where the mouse's cell is after it.
  struct Burst {
    std::vector<x::Step> steps;
    int col, row;
  };
  const std::vector<Burst> bursts = {
      {{x::Wait(300)}, 41, 13},
      {{x::Key("Space"), x::Key("Tab")}, 41, 13},
      {{x::Text("Window record")}, 41, 13},
      {{x::MouseTo(10, 5), x::Down(), x::MouseTo(11, 5), x::MouseTo(12, 6), x::Up()}, 12, 6},
      {{x::MouseTo(30, 20), x::Click("right")}, 30, 20},
  };
  std::vector<test_support::RgbImage> shots;
  for (const Burst& b : bursts) {
    windows.Send(p, b.steps);
    std::this_thread::sleep_for(400ms);
    shots.push_back(windows.Capture(p));
  }
  EXPECT_EQ(windows.Close(p), 0);

  Record r = ReadRecordFile(record);
  EXPECT_TRUE(r.ended);
  // The window reports where the pointer is when it first shows: a move
  // before the test's own input, which begins with the about box's keys.
  Nanos own = 0;
  for (const RecordEvent& e : r.events) {
    if (e.kind == RecordEvent::Kind::Input && e.input.kind != common::MachineInput::Kind::MouseMove) {
      own = e.at;
      break;
    }
  }
  ASSERT_NE(own, 0u);
  // The first burst is a wait only.
  std::vector<unsigned> moments = QuietMoments(r, bursts.size() - 1, own);
  ASSERT_EQ(moments.size(), shots.size());
  std::vector<std::string> files;
  for (std::size_t i = 0; i < moments.size(); ++i) files.push_back(windows.Dir() + "/snap" + std::to_string(i) + ".bin");
  test_support::DosrunResult replay =
      test_support::RunDosrun({"--replay", record, "-e", SnapScript(moments, files)}, windows.Dir());
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  for (std::size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i) + " at " + std::to_string(moments[i]) + " ms");
    std::vector<std::string> bad = x::CompareText(shots[i], test_support::ReadBytes(files[i]), bursts[i].col, bursts[i].row);
    EXPECT_TRUE(bad.empty()) << bad.size() << " cells differ, the first " << bad.front();
  }
}

// The game waits on the clock: its record moves on with it (a window
// whose pointer report goes in while the program waits for the clock must
// not stop there), and its replay ends where the window closed.
TEST_F(RecordWindow, TheGameRunsOnWhileItsRecordIsWritten) {
  x::Session windows(Server());
  const std::string record = windows.Dir() + "/drox.rec";
  x::WindowProgram p = windows.Start("drox", {}, {"PCHOST_RECORD=" + record});
  windows.Send(p, {x::Wait(600), x::MouseTo(10, 10), x::Wait(600), x::Key("Space"), x::Wait(900)});
  EXPECT_EQ(windows.Close(p), 0);
  Record r = ReadRecordFile(record);
  EXPECT_TRUE(r.ended);
  // Machine time went on after the mouse came in: the Space and the marks
  // after it fall later (the window's close, at the real moment, says
  // nothing of it).
  Nanos mouse = 0, lastMoved = 0;
  for (const RecordEvent& e : r.events) {
    if (e.kind == RecordEvent::Kind::Input && e.input.kind == common::MachineInput::Kind::MouseMove && mouse == 0) mouse = e.at;
    if (e.kind != RecordEvent::Kind::End) lastMoved = e.at;
  }
  ASSERT_NE(mouse, 0u);
  EXPECT_GT(lastMoved, mouse + 500 * NanosPerMilli);
  test_support::DosrunResult replay = test_support::RunDosrun({"--replay", record}, windows.Dir());
  EXPECT_EQ(replay.exitCode, 0) << replay.err;
  char end[64];
  std::snprintf(end, sizeof end, "after %.3f ms", static_cast<double>(r.last) / 1e6);
  EXPECT_NE(replay.err.find(end), std::string::npos) << replay.err;
}

}  // namespace
}  // namespace pc::session::testing
