// Two window hosts in one match over loopback, on one private X server:
// both players type into one editor, both windows show the same picture,
// both keep the same record.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

#include "tests/sdl/xvfb_harness.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/files.h"

namespace pc::session::testing {
namespace {

namespace x = pc::sdl::testing;
using namespace std::chrono_literals;

TEST(MatchWindows, TwoWindowsShowOneEditor) {
  std::string why;
  std::unique_ptr<x::XServer> server = x::XServer::Start(why);
  if (!server) GTEST_SKIP() << why;
  x::Session first(*server), second(*server);
  // The offering window opens once its player has joined.
  x::WindowProgram one;
  std::thread offer([&] {
    one = first.Start("gyfedit", {}, {"PCHOST_PEER=listen:0", "PCHOST_RECORD=" + first.Dir() + "/match.rec"});
  });
  std::smatch where;
  const std::regex line(R"(PCHOST_PEER=\S+:(\d+)/([a-z0-9]+))");
  std::string log;
  for (int i = 0; i < 200 && !std::regex_search(log, where, line); ++i) {
    std::this_thread::sleep_for(25ms);
    log = test_support::ReadText(first.Dir() + "/gyfedit.log");
  }
  ASSERT_FALSE(where.empty()) << log;
  x::WindowProgram two = second.Start(
      "gyfedit", {}, {"PCHOST_PEER=127.0.0.1:" + where[1].str() + "/" + where[2].str(), "PCHOST_RECORD=" + second.Dir() + "/match.rec"});
  offer.join();
  ASSERT_GT(one.pid, 0);
  auto focus = [&](const x::WindowProgram& p) { first.Xdotool("windowfocus --sync " + p.window); };
  focus(two);
  second.Send(two, {x::Wait(300), x::Key("Space"), x::Key("Tab")});
  focus(one);
  first.Send(one, {x::Text("one window ")});
  focus(two);
  second.Send(two, {x::Text("and the other")});
  std::this_thread::sleep_for(2500ms);  // the match's notices have gone
  // One window over the other: each captured on top, a few times over some
  // seconds. A note shows for two seconds whenever the match's delay
  // changes, which a loaded machine makes happen at any moment; one capture
  // of each window clear of it is what is compared.
  std::vector<test_support::RgbImage> as, bs;
  for (int round = 0; round < 6; ++round) {
    if (round > 0) std::this_thread::sleep_for(700ms);
    first.Xdotool("windowraise " + one.window);
    std::this_thread::sleep_for(200ms);
    as.push_back(first.Capture(one));
    first.Xdotool("windowraise " + two.window);
    std::this_thread::sleep_for(200ms);
    bs.push_back(second.Capture(two));
  }
  EXPECT_EQ(first.Close(one), 0);
  EXPECT_EQ(second.Close(two), 0);
  // Both show what the record's replay has at its end (the text cursor may
  // blink differently: each window blinks by its own clock).
  const std::string record = first.Dir() + "/match.rec", screen = first.Dir() + "/end.bin";
  test_support::DosrunResult replay = test_support::RunDosrun({"--replay", record, "--bin", screen}, first.Dir());
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  const std::vector<unsigned char> page = test_support::ReadBytes(screen);
  for (const std::vector<test_support::RgbImage>* shots : {&as, &bs}) {
    std::vector<std::string> bad;
    for (const test_support::RgbImage& shot : *shots) {
      bad = x::CompareText(shot, page, 41, 13);
      if (bad.empty()) break;
    }
    EXPECT_TRUE(bad.empty()) << bad.size() << " cells differ in every capture, the first " << bad.front();
  }
  std::string said = test_support::ReadText(second.Dir() + "/gyfedit.log");
  EXPECT_NE(said.find("the other player left"), std::string::npos) << said;
  EXPECT_EQ(said.find("went apart"), std::string::npos) << said;
  // The same input at the same moments on both; the ends differ (the
  // second window closed later).
  std::string mine = test_support::ReadText(record), theirs = test_support::ReadText(second.Dir() + "/match.rec");
  EXPECT_EQ(mine.substr(0, mine.size() - 16), theirs.substr(0, mine.size() - 16));
}

}  // namespace
}  // namespace pc::session::testing
