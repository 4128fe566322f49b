// Two real terminal hosts in one match over loopback: the same screens on
// both, the same record on both (and dosrun --replay of it gives those
// screens again), a slow link that does not hold the match up, and every
// way a match can fail saying which while the local program goes on.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "host/session/match_link.h"
#include "host/session/protocol.h"
#include "host/session/record.h"
#include "host/session/tcp_door.h"
#include "tests/session/match_harness.h"
#include "tests/session/replay_moments.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace pc::session::testing {
namespace {

namespace fs = std::filesystem;
const std::string Editor = PC_BIN_DIR "/gyfedit";

using Dirs = MatchDirs;

// Both players of drox pressing keys, `rounds` times `ms` apart, then both
// ended from outside: what each said at its end.
std::pair<std::string, std::string> PlayThenEnd(PtyProgram& a, PtyProgram& b, int rounds, int ms) {
  for (int i = 0; i < rounds; ++i) {
    a.Send(std::string(1, "sxcz"[i % 4]));
    b.Send(std::string(1, "5231"[i % 4]));
    DrainBoth(a, b, ms);
  }
  a.Signal(SIGTERM);
  b.Signal(SIGTERM);
  EXPECT_NE(a.Wait(), -1);
  EXPECT_NE(b.Wait(), -1);
  return {a.ErrorOutput(), b.ErrorOutput()};
}

std::string Bytes(const std::string& path) { return test_support::ReadText(path); }

// Two editors in one match, each keeping a record (match.rec in its
// directory), both showing their first screen.
struct EditorMatch {
  Dirs d;
  Offered one = Offer(Editor, {}, d.one, {"PCHOST_RECORD=" + d.one + "/match.rec"});
  std::unique_ptr<PtyProgram> two;
  bool Started() {
    if (one.code.empty()) return false;
    two = Join(Editor, {}, d.two, one.port, one.code, {"PCHOST_RECORD=" + d.two + "/match.rec"});
    return one.program->ReadUntil([&] { return one.program->Shows("ABOUT"); }) &&
           two->ReadUntil([&] { return two->Shows("ABOUT"); });
  }
};

// Two editors in one match in `d`'s folders (as they are made already),
// past the about box.
bool EditorsPastTheAbout(const Dirs& d, Offered& one, std::unique_ptr<PtyProgram>& two) {
  one = Offer(Editor, {}, d.one);
  if (one.code.empty()) return false;
  two = Join(Editor, {}, d.two, one.port, one.code);
  if (!two->ReadUntil([&] { return two->Shows("ABOUT"); })) return false;
  two->Send("\r");
  DrainBoth(*one.program, *two, 300);
  return true;
}

// Both players type into one editor; each keystroke reaches both machines.
TEST(Match, BothTypingGiveTheSameScreensAndRecordOnBothAndInTheReplay) {
  EditorMatch m;
  ASSERT_TRUE(m.Started()) << m.one.program->ErrorOutput();
  Dirs& d = m.d;
  PtyProgram& a = *m.one.program;
  PtyProgram& b = *m.two;
  std::vector<std::vector<std::string>> shown;
  auto settle = [&](const std::string& text) {
    ASSERT_TRUE(a.ReadUntil([&] { return a.Shows(text); })) << text;
    ASSERT_TRUE(b.ReadUntil([&] { return b.Shows(text); })) << text;
    a.Drain(300);
    b.Drain(100);
    // The bottom row may hold the match's note; the picture above is the machine's.
    std::vector<std::string> ra = a.Rows(), rb = b.Rows();
    ra.pop_back();
    rb.pop_back();
    EXPECT_EQ(ra, rb);
    shown.push_back(ra);
  };
  b.Send("\r");
  a.Drain(300);
  a.Send("one ");
  settle("one");
  b.Send("two ");
  settle("one two");
  // At once on both: the side that offered goes first.
  a.Send("A");
  b.Send("B");
  settle("one two ");
  a.Send("\x1b[21~");  // F10 ends the editor on both machines
  EXPECT_NE(a.Wait(), -1);
  EXPECT_NE(b.Wait(), -1);
  EXPECT_NE(b.ErrorOutput().find("digests compared"), std::string::npos) << b.ErrorOutput();
  EXPECT_NE(a.ErrorOutput().find("the match ended: you ended gyfedit"), std::string::npos) << a.ErrorOutput();
  EXPECT_NE(b.ErrorOutput().find("the match ended: the other player ended gyfedit"), std::string::npos)
      << b.ErrorOutput();

  const std::string record = d.one + "/match.rec";
  EXPECT_EQ(Bytes(record), Bytes(d.two + "/match.rec"));
  Record r = ReadRecordFile(record);
  EXPECT_TRUE(r.header.match);
  std::vector<unsigned> moments = QuietMoments(r);
  // Before the Enter, after it, after each burst of typing (the last one
  // before F10), and after F10.
  ASSERT_EQ(moments.size(), shown.size() + 3);
  std::vector<std::string> files;
  for (std::size_t i = 0; i < shown.size(); ++i) files.push_back(d.one + "/snap" + std::to_string(i) + ".txt");
  std::vector<unsigned> at(moments.begin() + 2, moments.end() - 1);
  test_support::DosrunResult replay = test_support::RunDosrun({"--replay", record, "-e", SnapScript(at, files)}, d.one);
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    std::vector<std::string> rows = TextRows(files[i]);
    rows.pop_back();
    EXPECT_EQ(rows, shown[i]) << "screen " << i;
  }
}

// Input that a terminal hands over in one read goes into a match as it
// goes in alone: a click's press and release, a drag, a paste, a key held
// down. The same input, alone and in a match (from either side), gives the
// same screens.
TEST(Match, InputGoesInAsItDoesAlone) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a click in one read", "\x1b[<0;10;5M\x1b[<0;10;5m"},
      {"a drag in one read", "\x1b[<0;10;7M\x1b[<32;11;7M\x1b[<32;12;7M\x1b[<32;13;8M\x1b[<0;13;8m"},
      {"a paste", "\x1b[200~pasted\x1b[201~"},
      {"a key held down", "xxxxxxxxxxxx"},
      {"a right click in one read", "\x1b[<2;20;9M\x1b[<2;20;9m"},
  };
  Dirs d;
  PtyProgram solo(Editor, {}, d.one, {});
  EditorMatch m;
  ASSERT_TRUE(m.Started()) << m.one.program->ErrorOutput();
  ASSERT_TRUE(solo.ReadUntil([&] { return solo.Shows("ABOUT"); }));
  PtyProgram& a = *m.one.program;
  PtyProgram& b = *m.two;
  solo.Send("\r");
  b.Send("\r");
  auto picture = [](const PtyProgram& p) {
    std::vector<std::string> rows = p.Rows();
    rows.pop_back();  // the note's row
    return rows;
  };
  auto settle = [&] {
    for (int i = 0; i < 6; ++i) {
      DrainBoth(a, b, 100);
      solo.Drain(50);
    }
  };
  settle();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    solo.Send(cases[i].bytes);
    (i % 2 == 0 ? a : b).Send(cases[i].bytes);
    settle();
    EXPECT_EQ(picture(a), picture(solo));
    EXPECT_EQ(picture(b), picture(solo));
  }
  solo.Send("\x1b[21~");
  a.Send("\x1b[21~");
  EXPECT_NE(solo.Wait(), -1);
  EXPECT_NE(a.Wait(), -1);
  EXPECT_NE(b.Wait(), -1);
}

// One side stalls three seconds (its process stopped): the side that goes
// on says how late the other's steps came, and once both run again the
// delay is what the link needs, not the stall's second.
TEST(Match, AStallIsSaidAndTheDelayRecoversAfterIt) {
  Dirs d;
  const std::string drox = PC_BIN_DIR "/drox";
  Offered one = Offer(drox, {}, d.one);
  ASSERT_FALSE(one.code.empty()) << one.program->ErrorOutput();
  auto two = Join(drox, {}, d.two, one.port, one.code);
  PtyProgram& a = *one.program;
  PtyProgram& b = *two;
  DrainBoth(a, b, 1500);
  b.Send(" ");  // past the title
  DrainBoth(a, b, 1500);
  b.Signal(SIGSTOP);
  a.Drain(3000);
  b.Signal(SIGCONT);
  EXPECT_TRUE(b.ReadUntil([&] { return b.Shows("steps came"); })) << b.Rows().back();
  const auto [errA, errB] = PlayThenEnd(a, b, 10, 300);
  SCOPED_TRACE(errA + errB);
  EXPECT_NE(errB.find(" s in a stall"), std::string::npos);
  const std::string late = "the other machine's steps up to";
  int latest = std::max(ReportedMs(errA, late), ReportedMs(errB, late));
  ASSERT_GE(latest, 0);
  // What the link's lateness asks, a step more and the report's rounding:
  // far below the stall's second.
  EXPECT_LE(ReportedMs(errA, "delay"), latest + static_cast<int>(MatchStep / NanosPerMilli) + 1);
  EXPECT_LT(ReportedMs(errA, "delay"), 500);
}

// The speed is the match's: F12 on one side proposes it, both change at
// one step and both notes say who asked; PCHOST_SPEED on either side asks
// for the start. Machine time stays the same on both (the records agree),
// so two players skip the title's long tone sweep together.
TEST(Match, OneSpeedForBothSkipsTheTitleTogether) {
  const std::string drox = PC_BIN_DIR "/drox";
  for (bool atStart : {false, true}) {
    SCOPED_TRACE(atStart ? "PCHOST_SPEED=64 on the joining side" : "F12 twice on the offering side");
    Dirs d;
    Offered one = Offer(drox, {}, d.one, {"PCHOST_RECORD=" + d.one + "/match.rec"});
    ASSERT_FALSE(one.code.empty()) << one.program->ErrorOutput();
    std::vector<std::string> env = {"PCHOST_RECORD=" + d.two + "/match.rec"};
    if (atStart) env.push_back("PCHOST_SPEED=64");
    auto two = Join(drox, {}, d.two, one.port, one.code, env);
    PtyProgram& a = *one.program;
    PtyProgram& b = *two;
    DrainBoth(a, b, 1500);
    if (!atStart) {
      a.Send("\x1b[24~");
      DrainBoth(a, b, 300);
      a.Send("\x1b[24~");
    }
    auto noted = [](PtyProgram& p, const char* text) { return p.Rows().back().find(text) != std::string::npos; };
    const char* here = "speed 64x, asked for here";
    const char* there = "speed 64x, asked for by the other player";
    PtyProgram& asker = atStart ? b : a;
    PtyProgram& other = atStart ? a : b;
    bool seen = false;
    for (int i = 0; i < 500 && !seen; ++i) {
      DrainBoth(a, b, 10);
      seen = noted(asker, here) && noted(other, there);
    }
    EXPECT_TRUE(seen) << a.Rows().back() << " / " << b.Rows().back();
    DrainBoth(a, b, 7000);  // the sweep's 405 s of machine time at 64x: 6.3 s
    a.Signal(SIGTERM);
    b.Signal(SIGTERM);
    EXPECT_NE(a.Wait(), -1);
    EXPECT_NE(b.Wait(), -1);
    EXPECT_EQ(a.ErrorOutput().find("went apart"), std::string::npos) << a.ErrorOutput();
    Record ra = ReadRecordFile(d.one + "/match.rec"), rb = ReadRecordFile(d.two + "/match.rec");
    auto inputs = [](const Record& r) {
      std::vector<RecordEvent> in;
      for (const RecordEvent& e : r.events) {
        if (e.kind == RecordEvent::Kind::Input) in.push_back(e);
      }
      return in;
    };
    EXPECT_EQ(inputs(ra), inputs(rb));
    // Ended from outside at the real moment: past the sweep on both.
    EXPECT_GT(ra.last, 405 * NanosPerSecond);
    EXPECT_GT(rb.last, 405 * NanosPerSecond);
  }
}

// A third machine watches a match under way: it catches up from the
// match's start, shows the players' screen, follows them live as they go
// on, and the players' notes count it. It sends nothing into the match.
TEST(Match, AWatcherJoiningAnyMomentShowsThePlayersScreen) {
  EditorMatch m;
  ASSERT_TRUE(m.Started()) << m.one.program->ErrorOutput();
  PtyProgram& a = *m.one.program;
  PtyProgram& b = *m.two;
  const std::string three = m.d.three;
  b.Send("\r");
  DrainBoth(a, b, 300);
  a.Send("before ");
  DrainBoth(a, b, 500);
  b.Send("\x1b[<0;10;5M\x1b[<0;10;5m");
  DrainBoth(a, b, 500);
  auto watcher = Watch(Editor, {}, three, m.one.port, m.one.code);
  PtyProgram& c = *watcher;
  auto picture = [](const PtyProgram& p) {
    std::vector<std::string> rows = p.Rows();
    rows.pop_back();
    return rows;
  };
  auto readAll = [&](int ms) {
    for (int i = 0; i < ms / 6; ++i) {
      a.Drain(2);
      b.Drain(2);
      c.Drain(2);
    }
  };
  bool same = false;
  for (int i = 0; i < 50 && !same; ++i) {
    readAll(100);
    same = picture(c) == picture(a);
  }
  EXPECT_TRUE(same) << c.Rows()[0] << " / " << a.Rows()[0] << "\n" << c.ErrorOutput();

  c.Send("ignored");  // the watcher's keys go nowhere
  a.Send("after");
  readAll(1500);
  EXPECT_EQ(a.Rows()[0], "before after");
  EXPECT_EQ(picture(c), picture(a));
  EXPECT_EQ(picture(b), picture(a));
  bool counted = false;
  for (int i = 0; i < 30 && !counted; ++i) {
    readAll(100);
    counted = a.Rows().back().find("1 watching") != std::string::npos || b.Rows().back().find("1 watching") != std::string::npos;
  }
  EXPECT_TRUE(counted) << a.Rows().back() << " / " << b.Rows().back();
  a.Send("\x1b[21~");
  EXPECT_NE(a.Wait(), -1);
  EXPECT_NE(b.Wait(), -1);
  // The players' run ended by itself: the watcher's ends with it.
  EXPECT_NE(c.Wait(), -1) << c.Rows().back();
  EXPECT_NE(c.ErrorOutput().find("watched the match to "), std::string::npos) << c.ErrorOutput();
  // Told whose key it was as a third party hears it, not as the player.
  EXPECT_NE(c.ErrorOutput().find("the match is over: the offering player ended gyfedit"), std::string::npos)
      << c.ErrorOutput();
}

// Both players paste at once, each paste twice the keyboard buffer: every
// key arrives on both machines, in the same order, and the replay of the
// record shows the same.
TEST(Match, PastesLongerThanTheKeyboardBufferArriveWholeOnBoth) {
  EditorMatch m;
  ASSERT_TRUE(m.Started()) << m.one.program->ErrorOutput();
  Dirs& d = m.d;
  PtyProgram& a = *m.one.program;
  PtyProgram& b = *m.two;
  b.Send("\r");
  a.Drain(300);
  b.Drain(10);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzabcd", digits = "012345678901234567890123456789";
  a.Send("\x1b[200~" + letters + "\x1b[201~");
  b.Send("\x1b[200~" + digits + "\x1b[201~");
  // The picture's first row, as typed there; each paste's keys in order.
  auto typed = [](const std::vector<std::string>& rows, bool wantDigits) {
    std::string out;
    for (char c : rows.front()) {
      if (wantDigits ? std::isdigit(static_cast<unsigned char>(c)) != 0 : std::islower(static_cast<unsigned char>(c)) != 0) out += c;
    }
    return out;
  };
  auto whole = [&](PtyProgram& p) {
    std::vector<std::string> rows = p.Rows();
    return typed(rows, false) == letters && typed(rows, true) == digits;
  };
  EXPECT_TRUE(a.ReadUntil([&] { return whole(a); })) << a.Rows().front();
  EXPECT_TRUE(b.ReadUntil([&] { return whole(b); })) << b.Rows().front();
  a.Drain(300);
  b.Drain(100);
  std::vector<std::string> ra = a.Rows(), rb = b.Rows();
  ra.pop_back();
  rb.pop_back();
  EXPECT_EQ(ra, rb);
  a.Signal(SIGTERM);
  b.Signal(SIGTERM);
  EXPECT_NE(a.Wait(), -1);
  EXPECT_NE(b.Wait(), -1);
  // Ended from outside, each at its own moment; the input is the same.
  auto inputs = [](const std::string& path) {
    std::vector<RecordEvent> in;
    for (const RecordEvent& e : ReadRecordFile(path).events) {
      if (e.kind == RecordEvent::Kind::Input) in.push_back(e);
    }
    return in;
  };
  const std::string record = d.one + "/match.rec";
  std::vector<RecordEvent> went = inputs(record);
  EXPECT_EQ(went.size(), 1 + letters.size() + digits.size());
  EXPECT_EQ(went, inputs(d.two + "/match.rec"));
  test_support::DosrunResult replay = test_support::RunDosrun({"--replay", record, "--text", d.one + "/end.txt"}, d.one);
  ASSERT_EQ(replay.exitCode, 0) << replay.err;
  std::vector<std::string> rows = TextRows(d.one + "/end.txt");
  rows.pop_back();
  EXPECT_EQ(rows, ra);
}

// The game over a link of 50 ms each way, 10 ms of jitter, and now and then
// a piece held back 30 ms: the delay covers it, and the machines stay in
// step without waiting for each other longer than the jitter.
TEST(Match, ASlowLinkDoesNotHoldTheGameUp) {
  Dirs d;
  const std::string drox = PC_BIN_DIR "/drox";
  Offered one = Offer(drox, {}, d.one);
  ASSERT_FALSE(one.code.empty()) << one.program->ErrorOutput();
  Relay relay(one.port, {50, 10, 40, 30});
  auto two = Join(drox, {}, d.two, relay.Port(), one.code);
  PtyProgram& a = *one.program;
  PtyProgram& b = *two;
  a.Drain(1500);
  b.Send(" ");  // past the title
  for (int i = 0; i < 12; ++i) {
    a.Send(std::string(1, "sxcz"[i % 4]));
    b.Send(std::string(1, "5231"[i % 4]));
    a.Drain(150);
    b.Drain(150);
  }
  a.Signal(SIGTERM);
  EXPECT_NE(a.Wait(), -1);
  // The other goes on alone until it is ended too.
  EXPECT_TRUE(b.ReadUntil([&] { return b.Shows("the other player left"); }));
  b.Signal(SIGTERM);
  EXPECT_NE(b.Wait(), -1);
  for (PtyProgram* p : {&a, &b}) {
    std::string err = p->ErrorOutput();
    SCOPED_TRACE(err);
    EXPECT_EQ(err.find("went apart"), std::string::npos);
    int waited = ReportedMs(err, "longest wait for the other machine");
    ASSERT_GE(waited, 0);
    // The jitter, and what the relay itself ran late on a busy machine.
    EXPECT_LE(waited, 10 + relay.Late() + 5);
  }
  EXPECT_NE(b.ErrorOutput().find("the other player left"), std::string::npos);
  EXPECT_NE(a.ErrorOutput().find("the match ended: you left"), std::string::npos) << a.ErrorOutput();
}

// Two editors over a link of 50 ms each way, both typing by turns: the
// screens and the records agree, and a key shows on its typist's own
// screen when it shows on the friend's, after the match's delay (it once
// waited there for the friend's answer, a whole round trip). Compared with
// the friend's screen, read in the same turns, so a loaded machine's late
// wakes count on both.
TEST(Match, OverADelayedLinkKeysShowOnTheTypistsScreenWithTheFriends) {
  using Clock = std::chrono::steady_clock;
  Dirs d;
  Offered one = Offer(Editor, {}, d.one, {"PCHOST_RECORD=" + d.one + "/match.rec"});
  ASSERT_FALSE(one.code.empty()) << one.program->ErrorOutput();
  Relay relay(one.port, {50, 0, 0, 0});
  auto two = Join(Editor, {}, d.two, relay.Port(), one.code, {"PCHOST_RECORD=" + d.two + "/match.rec"});
  PtyProgram& a = *one.program;
  PtyProgram& b = *two;
  ASSERT_TRUE(b.ReadUntil([&] { return b.Shows("ABOUT"); }));
  b.Send("\r");
  DrainBoth(a, b, 500);
  std::string typed;
  std::vector<double> ownLater;  // ms the typist's screen showed a key after the friend's
  for (int i = 0; i < 12; ++i) {
    PtyProgram& typist = i % 2 == 0 ? a : b;
    PtyProgram& other = i % 2 == 0 ? b : a;
    typed += static_cast<char>('a' + i);
    const Clock::time_point sent = Clock::now();
    typist.Send(typed.substr(typed.size() - 1));
    Clock::time_point here{}, there{};
    while ((here == Clock::time_point{} || there == Clock::time_point{}) && Clock::now() - sent < std::chrono::seconds(5)) {
      typist.Drain(2);
      other.Drain(2);
      if (here == Clock::time_point{} && typist.Rows()[0] == typed) here = Clock::now();
      if (there == Clock::time_point{} && other.Rows()[0] == typed) there = Clock::now();
    }
    ASSERT_NE(here, Clock::time_point{}) << "key " << i << " never showed on its typist's screen";
    ASSERT_NE(there, Clock::time_point{}) << "key " << i << " never showed on the friend's screen";
    ownLater.push_back(std::chrono::duration<double, std::milli>(here - there).count());
    DrainBoth(a, b, 300);
  }
  auto picture = [](const PtyProgram& p) {
    std::vector<std::string> rows = p.Rows();
    rows.pop_back();  // the note's row
    return rows;
  };
  EXPECT_EQ(picture(a), picture(b));
  a.Send("\x1b[21~");  // F10 ends the editor on both machines
  EXPECT_NE(a.Wait(), -1);
  EXPECT_NE(b.Wait(), -1);
  const std::string errA = a.ErrorOutput();
  SCOPED_TRACE(errA + b.ErrorOutput());
  EXPECT_EQ(errA.find("went apart"), std::string::npos);
  EXPECT_EQ(Bytes(d.one + "/match.rec"), Bytes(d.two + "/match.rec"));
  // The delay covers the link's 50 ms each way: a key typed goes in after
  // it on both machines. Waiting for the friend's answer, the typist's
  // screen came 40 ms after the friend's or more; a step and a frame of
  // the two terminals' reading, and what the relay ran late, are allowed.
  EXPECT_GE(ReportedMs(errA, "delay"), 50);
  std::sort(ownLater.begin(), ownLater.end());
  EXPECT_LE(ownLater[ownLater.size() / 2], 20 + relay.Late()) << "median of 12 keys";
}

// The delay follows how late the other machine's steps come once the start
// is over, not while a host is still opening (its terminal not read here)
// and the other machine's clock runs: that lateness, far above the link's,
// held the delay up for eight seconds. Compared with the lateness both
// sides measured, so a loaded machine's late wakes count on both sides.
TEST(Match, TheDelayFollowsTheLinkNotTheStart) {
  const std::string drox = PC_BIN_DIR "/drox";
  for (int oneWay : {20, 40}) {
    SCOPED_TRACE(oneWay);
    Dirs d;
    Offered one = Offer(drox, {}, d.one);
    ASSERT_FALSE(one.code.empty()) << one.program->ErrorOutput();
    Relay relay(one.port, {oneWay, 0, 0, 0});
    auto two = Join(drox, {}, d.two, relay.Port(), one.code);
    PtyProgram& a = *one.program;
    PtyProgram& b = *two;
    a.Drain(1500);
    b.Drain(10);
    b.Send(" ");  // past the title
    const auto [errA, errB] = PlayThenEnd(a, b, 10, 200);
    SCOPED_TRACE(errA + errB);
    const std::string late = "the other machine's steps up to";
    int latest = std::max(ReportedMs(errA, late), ReportedMs(errB, late));
    ASSERT_GE(latest, oneWay);
    int step = static_cast<int>(MatchStep / NanosPerMilli);
    // A step more than the lateness, and a millisecond for the report's rounding.
    EXPECT_LE(ReportedMs(errA, "delay"), latest + step + 1);
  }
}

// The machines going apart (here: a picture changed on the offering side
// after the match began, and opened there) is caught at the next digest,
// a second at most, and both keep records.
TEST(Match, MachinesThatGoApartAreCaughtWithinASecond) {
  Dirs d;
  fs::copy_file(PC_FIXTURES "/colours.gyf", d.one + "/pic.gyf");
  Offered one;
  std::unique_ptr<PtyProgram> two;
  ASSERT_TRUE(EditorsPastTheAbout(d, one, two)) << one.program->ErrorOutput();
  PtyProgram& a = *one.program;
  PtyProgram& b = *two;
  std::string changed = Bytes(d.one + "/pic.gyf");
  changed[changed.size() / 2] ^= 0x11;
  std::ofstream(d.one + "/pic.gyf", std::ios::binary) << changed;
  a.Send("\x1bOR");  // F3: open
  DrainBoth(a, b, 300);
  a.Send("pic.gyf\r");
  // Both read in turns: a terminal not read holds its host up.
  for (int i = 0; i < 200 && !(a.Shows("went apart") && b.Shows("went apart")); ++i) DrainBoth(a, b, 25);
  ASSERT_TRUE(a.Shows("went apart")) << a.ErrorOutput();
  ASSERT_TRUE(b.Shows("went apart")) << b.ErrorOutput();
  // Both go on alone.
  for (PtyProgram* p : {&a, &b}) {
    p->Send("\x1b[21~");
    EXPECT_NE(p->Wait(), -1);
    std::string err = p->ErrorOutput();
    EXPECT_NE(err.find("the two machines went apart at "), std::string::npos) << err;
    EXPECT_NE(err.find("the record of this match: "), std::string::npos) << err;
  }
}

// The two machines see the offering side's files: a picture there only
// opens on both alike. What the joining side saves goes to a folder of the
// match's own, never over its player's own file of the same name, and the
// end of the run names the folder, which holds only what was saved.
TEST(Match, TheJoiningSideReadsTheOfferingSidesFilesAndSavesApart) {
  Dirs d;
  fs::copy_file(PC_FIXTURES "/colours.gyf", d.one + "/pic.gyf");
  const std::string mine = std::string(4000, 'M');
  std::ofstream(d.two + "/mine.gyf", std::ios::binary) << mine;
  Offered one;
  std::unique_ptr<PtyProgram> two;
  ASSERT_TRUE(EditorsPastTheAbout(d, one, two)) << one.program->ErrorOutput();
  PtyProgram& a = *one.program;
  PtyProgram& b = *two;
  b.Send("\x1bOR");  // F3, on the side that has no such picture
  DrainBoth(a, b, 300);
  b.Send("pic.gyf\r");
  DrainBoth(a, b, 1500);
  auto picture = [](const PtyProgram& p) {
    std::vector<std::string> rows = p.Rows();
    rows.pop_back();
    return rows;
  };
  EXPECT_EQ(picture(a), picture(b));
  EXPECT_FALSE(a.Shows("ERROR")) << a.Rows()[10];
  EXPECT_NE(picture(a), std::vector<std::string>(24)) << "the picture was opened";
  b.Send("\x1bOQ");  // F2: save, as the joining player's own file's name
  DrainBoth(a, b, 300);
  b.Send("mine\r");
  DrainBoth(a, b, 1000);
  b.Send("\x1b[21~");
  EXPECT_NE(a.Wait(), -1);
  EXPECT_NE(b.Wait(), -1);
  const std::string err = b.ErrorOutput();
  EXPECT_EQ(a.ErrorOutput().find("went apart"), std::string::npos) << a.ErrorOutput();
  EXPECT_EQ(Bytes(d.two + "/mine.gyf"), mine);
  EXPECT_EQ(Bytes(d.one + "/mine.gyf"), Bytes(d.one + "/pic.gyf"));  // the offering side's own save
  std::smatch folder;
  ASSERT_TRUE(std::regex_search(err, folder, std::regex("saved in the match is in the folder (\\S+)"))) << err;
  const fs::path kept = fs::path(d.two) / folder[1].str();
  EXPECT_EQ(Bytes(kept / "mine.gyf"), Bytes(d.one + "/pic.gyf"));
  EXPECT_FALSE(fs::exists(kept / "pic.gyf"));  // the copy as it came is taken away
}

// A folder beyond what a match shares refuses the match before anybody is
// waited for, saying which file; the program goes on alone.
TEST(Match, AFolderBeyondTheBoundRefusesTheMatchAtOnce) {
  Dirs d;
  std::ofstream(d.one + "/big.bin", std::ios::binary) << std::string(2 << 20, 'x');
  PtyProgram p(Editor, {}, d.one, {"PCHOST_PEER=listen:0"});
  ASSERT_TRUE(p.ReadUntil([&] { return p.Shows("ABOUT"); })) << p.ErrorOutput();
  p.Send("\x1b[21~");
  p.Send("\r\x1b[21~");
  EXPECT_NE(p.Wait(), -1);
  EXPECT_NE(p.ErrorOutput().find("no match: this folder cannot be shared: big.bin is 2.0 MB, more than the 1.0 MB a "
                                 "match shares of a file"),
            std::string::npos)
      << p.ErrorOutput();
}

// The other machine (joined over IPv6) killed in the middle: the message
// says so, and the editor goes on with this keyboard.
TEST(Match, APeerKilledLeavesTheLocalProgramGoingOn) {
  Dirs d;
  Offered one = Offer(Editor, {}, d.one);
  ASSERT_FALSE(one.code.empty());
  auto two = Join(Editor, {}, d.two, one.port, one.code, {}, "[::1]");
  PtyProgram& a = *one.program;
  ASSERT_TRUE(a.ReadUntil([&] { return a.Shows("ABOUT"); }));
  a.Send("\r");
  a.Drain(300);
  EXPECT_NE(a.ErrorOutput().find("joined from [::1]"), std::string::npos) << a.ErrorOutput();
  two->Signal(SIGKILL);
  EXPECT_NE(two->Wait(), -1);
  ASSERT_TRUE(a.ReadUntil([&] { return a.Shows("match over: the connection"); })) << a.ErrorOutput();
  a.Send("alone");
  EXPECT_TRUE(a.ReadUntil([&] { return a.Rows()[0] == "alone"; }));
  a.Send("\x1b[21~");
  EXPECT_NE(a.Wait(), -1);
}

int Connect(const std::string& port, const std::string& from = "127.0.0.1") {
  int fd = ConnectLoopback(port, from);
  if (fd < 0) return -1;
  timeval t{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  return fd;
}

// Everything the peer says back until it closes.
std::string Exchange(const std::string& port, const std::string& bytes, const std::string& from = "127.0.0.1") {
  int fd = Connect(port, from);
  if (fd < 0) return "refused";
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[1024];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return got;
}

// The Bye in an answer (after the offering side's Hello, which the player
// with the code hears).
std::optional<protocol::Bye> ByeIn(const std::string& answer) {
  protocol::Decoder dec;
  dec.Feed(answer);
  std::optional<protocol::Message> m = dec.Next();
  if (m && std::holds_alternative<protocol::Hello>(*m)) m = dec.Next();
  if (!m || !std::holds_alternative<protocol::Bye>(*m)) return std::nullopt;
  return std::get<protocol::Bye>(*m);
}

// What a listening host answers to whoever comes: a Bye that says why to a
// player with a wrong code or another program, nothing at all to what does
// not speak the match protocol, and, once its player has joined, that the
// match is under way. Strangers cannot end the offer: a silent caller
// holds nobody up, and wrong codes from another address count against that
// address only.
TEST(Match, AListeningHostTakesOnlyItsPlayer) {
  Dirs d;
  Offered one = Offer(Editor, {}, d.one);
  ASSERT_FALSE(one.code.empty());
  auto hello = [&](std::string program, std::string version, std::string code) {
    protocol::Hello h;
    h.program = std::move(program);
    h.programsVersion = std::move(version);
    h.code = std::move(code);
    return protocol::Encode(h);
  };
  using W = protocol::Bye::Why;
  struct Case {
    const char* what;
    std::string sends;
    std::optional<W> answer;  // none: no answer at all
  };
  const std::string v(ProgramsVersion());
  const std::vector<Case> cases = {
      {"a web browser", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", std::nullopt},
      {"a wrong code", hello("gyfedit", v, "nope00"), W::WrongCode},
      {"another program", hello("drox", v, one.code), W::OtherProgram},
      {"another version", hello("gyfedit", v + ".1", one.code), W::OtherProgram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string answer = Exchange(one.port, c.sends);
    if (!c.answer) {
      EXPECT_EQ(answer, "");
    } else {
      std::optional<protocol::Bye> bye = ByeIn(answer);
      ASSERT_TRUE(bye) << answer.size();
      EXPECT_EQ(bye->why, *c.answer);
    }
  }
  // A stranger at another address: a silent connection, and more wrong
  // codes than one address may send.
  int silent = Connect(one.port, "127.0.0.2");
  ASSERT_GE(silent, 0);
  for (int i = 0; i < TcpDoor::WrongCodesAllowed; ++i) {
    ASSERT_TRUE(ByeIn(Exchange(one.port, hello("gyfedit", v, "nope00"), "127.0.0.2")));
  }
  EXPECT_EQ(Exchange(one.port, hello("gyfedit", v, "nope00"), "127.0.0.2"), "");
  auto two = Join(Editor, {}, d.two, one.port, one.code);
  ASSERT_TRUE(two->ReadUntil([&] { return two->Shows("ABOUT"); }, 4000)) << one.program->ErrorOutput();
  close(silent);
  // A third player, once the match is under way.
  std::optional<protocol::Bye> busy = ByeIn(Exchange(one.port, hello("gyfedit", v, one.code)));
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->why, W::Busy);
  EXPECT_EQ(busy->text, "the match is under way with another player");
  std::string said = one.program->ErrorOutput();
  EXPECT_NE(said.find("turned away 127.0.0.1: a wrong code"), std::string::npos) << said;
  EXPECT_NE(said.find("turned away 127.0.0.1: bytes that are not the match protocol"), std::string::npos) << said;
  EXPECT_NE(said.find("turned away 127.0.0.2: too many wrong codes from there"), std::string::npos) << said;
}

// The joining side: what went wrong is said, and the program runs alone.
TEST(Match, AJoiningHostThatCannotJoinSaysWhyAndGoesOnAlone) {
  Dirs d;
  // Something on a port that is not a match.
  std::string strangerPort;
  int server = ListenLoopback(strangerPort);
  std::thread stranger([&] {
    int c = accept(server, nullptr, nullptr);
    (void)!write(c, "SSH-2.0-OpenSSH_9.2\r\n", 21);
    char buf[256];
    (void)!read(c, buf, sizeof buf);
    close(c);
  });
  Offered one = Offer(Editor, {}, d.one);
  ASSERT_FALSE(one.code.empty());
  struct Case {
    std::string port, code;
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {strangerPort, "abc234", {}, "no match: the other side answered with bytes that are not the match protocol"},
      {one.port, "wrong2", {}, "no match: the other machine says the code is wrong"},
      {one.port, one.code, {"X.GYF"}, "no match: the other machine runs gyfedit with no arguments, this one with X.GYF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    auto p = Join(Editor, c.args, d.two, c.port, c.code);
    ASSERT_TRUE(p->ReadUntil([&] { return p->Shows("ABOUT"); }));
    p->Send("\r");
    p->Drain(200);
    p->Send("solo");
    EXPECT_TRUE(p->ReadUntil([&] { return p->Rows()[0] == "solo"; }));
    p->Send("\x1b[21~");
    EXPECT_NE(p->Wait(), -1);
    EXPECT_NE(p->ErrorOutput().find(c.says), std::string::npos) << p->ErrorOutput();
  }
  stranger.join();
  close(server);
}

}  // namespace
}  // namespace pc::session::testing
