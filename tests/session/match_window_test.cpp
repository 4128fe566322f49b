// Two window hosts in one match over loopback, on one private X server:
// both players type into one editor, both windows show the same picture,
// both take the same input at the same moments; a third window that comes
// to watch once they typed shows the same picture.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <regex>
#include <thread>
#include <vector>

#include "host/session/record.h"
#include "tests/sdl/xvfb_harness.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/files.h"

namespace pc::session::testing {
namespace {

namespace x = pc::sdl::testing;
using namespace std::chrono_literals;

// A record's input before machine time `before`. Two records of one match
// hold the same events, but not the same bytes: each host writes a frame
// at the end of each of its own waits, which follow its own real clock.
std::vector<RecordEvent> InputBefore(const Record& r, Nanos before) {
  std::vector<RecordEvent> in;
  for (const RecordEvent& e : r.events) {
    if (e.kind == RecordEvent::Kind::Input && e.at < before) in.push_back(e);
  }
  return in;
}

using MatchWindows = x::XServerTest;

TEST_F(MatchWindows, TwoWindowsShowOneEditor) {
  x::Session first(Server()), second(Server());
  // The offering window opens once its player has joined.
  x::WindowProgram one;
  std::string offerFailed;
  std::thread offer([&] {
    try {
      one = first.Start("gyfedit", {}, {"PCHOST_PEER=listen:0", "PCHOST_RECORD=" + first.Dir() + "/match.rec"});
    } catch (const std::exception& e) {
      offerFailed = e.what();
    }
  });
  // A sanitizer build on a loaded machine takes seconds to start.
  std::smatch where;
  const std::regex line(R"(PCHOST_PEER=\S+:(\d+)/([a-z0-9]+))");
  std::string log;
  for (auto until = std::chrono::steady_clock::now() + 60s;
       !std::regex_search(log, where, line) && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(25ms);
    log = test_support::ReadText(first.Dir() + "/gyfedit.log");
  }
  if (where.empty()) offer.join();  // its search for the window gives up
  ASSERT_FALSE(where.empty()) << log;
  x::WindowProgram two = second.Start(
      "gyfedit", {}, {"PCHOST_PEER=127.0.0.1:" + where[1].str() + "/" + where[2].str(), "PCHOST_RECORD=" + second.Dir() + "/match.rec"});
  offer.join();
  ASSERT_GT(one.pid, 0) << offerFailed;
  auto focus = [&](const x::WindowProgram& p) { first.Xdotool("windowfocus --sync " + p.window); };
  // The typing goes below the top rows, where the window shows the match's
  // note whenever its delay changes (at any moment on a loaded machine).
  focus(two);
  second.Send(two, {x::Wait(300), x::Key("Space"), x::Key("Tab"), x::Key("Down"), x::Key("Down"), x::Key("Down")});
  focus(one);
  // The second machine stops now and then while the first player types
  // (as a loaded machine stops a process): the first waits for it at the
  // steps it has not closed, and both go on in step.
  std::thread stopper([&] {
    for (int i = 0; i < 10; ++i) {
      kill(two.pid, SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(90 + 40 * (i % 4)));
      kill(two.pid, SIGCONT);
      std::this_thread::sleep_for(50ms);
    }
  });
  first.Send(one, {x::Text("one window ")});
  stopper.join();
  focus(two);
  second.Send(two, {x::Text("and the other")});
  x::Session third(Server());
  x::WindowProgram watcher =
      third.Start("gyfedit", {}, {"PCHOST_PEER=watch:127.0.0.1:" + where[1].str() + "/" + where[2].str()});
  // What the record's replay has at its end, once both windows closed.
  auto replayEnd = [&] {
    const std::string screen = first.Dir() + "/end.bin";
    test_support::DosrunResult replay =
        test_support::RunDosrun({"--replay", first.Dir() + "/match.rec", "--bin", screen}, first.Dir());
    EXPECT_EQ(replay.exitCode, 0) << replay.err;
    return test_support::ReadBytes(screen);
  };
  // Each window on top, captured until it shows what the headless host
  // shows for the same input (a loaded machine may show it late), below
  // the note. The text cursor may blink differently: each window blinks by
  // its own clock.
  ASSERT_EQ(second.Headless("gyfedit", {}, {x::Wait(300), x::Key("Space"), x::Key("Tab"), x::Key("Down"), x::Key("Down"),
                                            x::Key("Down"), x::Text("one window and the other")},
                            "screen.bin", ""),
            0);
  const std::vector<unsigned char> want = test_support::ReadBytes(second.Dir() + "/screen.bin");
  std::vector<test_support::RgbImage> shots;
  for (auto [session, window] : {std::pair{&first, &one}, std::pair{&second, &two}, std::pair{&third, &watcher}}) {
    session->Xdotool("windowraise " + window->window);
    std::vector<std::string> bad;
    for (int i = 0; i < 50; ++i) {
      if (i > 0) std::this_thread::sleep_for(100ms);
      shots.push_back(session->Capture(*window));
      bad = x::CompareText(shots.back(), want, 41, 13, 3);
      if (bad.empty()) break;
    }
    EXPECT_TRUE(bad.empty()) << bad.size() << " cells differ, the first " << bad.front() << " (kept with XVFB_TEST_KEEP=1 in "
                             << session->Dir() << ")";
  }
  EXPECT_EQ(first.Close(one), 0);
  EXPECT_EQ(second.Close(two), 0);
  EXPECT_EQ(third.Close(watcher), 0);
  // The record replays to that screen too.
  std::vector<std::string> bad = x::CompareText(shots.back(), replayEnd(), 41, 13, 3);
  EXPECT_TRUE(bad.empty()) << bad.size() << " cells differ from the replay's end, the first " << bad.front();
  std::string said = test_support::ReadText(second.Dir() + "/gyfedit.log");
  EXPECT_NE(said.find("the other player left"), std::string::npos) << said;
  EXPECT_EQ(said.find("went apart"), std::string::npos) << said;
  // The same input at the same moments on both, up to where the first
  // window closed.
  Record mine = ReadRecordFile(first.Dir() + "/match.rec"), theirs = ReadRecordFile(second.Dir() + "/match.rec");
  const Nanos end = std::min(mine.last, theirs.last);
  EXPECT_FALSE(InputBefore(mine, end).empty());
  EXPECT_EQ(InputBefore(mine, end), InputBefore(theirs, end));
}

}  // namespace
}  // namespace pc::session::testing
