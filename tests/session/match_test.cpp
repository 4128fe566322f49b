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

#include <cctype>
#include <filesystem>
#include <fstream>

#include "host/session/match_link.h"
#include "host/session/protocol.h"
#include "host/session/record.h"
#include "tests/session/match_harness.h"
#include "tests/session/replay_moments.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace pc::session::testing {
namespace {

namespace fs = std::filesystem;
const std::string Editor = PC_BIN_DIR "/gyfedit";

struct Dirs {
  test_support::ScratchDir scratch{false, "pcmatch"};
  std::string one = (scratch.path() / "one").string(), two = (scratch.path() / "two").string();
  Dirs() {
    fs::create_directory(one);
    fs::create_directory(two);
  }
};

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
  for (int i = 0; i < 10; ++i) {
    a.Send(std::string(1, "sxcz"[i % 4]));
    b.Send(std::string(1, "5231"[i % 4]));
    DrainBoth(a, b, 300);
  }
  a.Signal(SIGTERM);
  b.Signal(SIGTERM);
  EXPECT_NE(a.Wait(), -1);
  EXPECT_NE(b.Wait(), -1);
  const std::string errA = a.ErrorOutput(), errB = b.ErrorOutput();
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
    for (int i = 0; i < 10; ++i) {
      a.Send(std::string(1, "sxcz"[i % 4]));
      b.Send(std::string(1, "5231"[i % 4]));
      DrainBoth(a, b, 200);
    }
    a.Signal(SIGTERM);
    b.Signal(SIGTERM);
    EXPECT_NE(a.Wait(), -1);
    EXPECT_NE(b.Wait(), -1);
    const std::string errA = a.ErrorOutput(), errB = b.ErrorOutput();
    SCOPED_TRACE(errA + errB);
    const std::string late = "the other machine's steps up to";
    int latest = std::max(ReportedMs(errA, late), ReportedMs(errB, late));
    ASSERT_GE(latest, oneWay);
    int step = static_cast<int>(MatchStep / NanosPerMilli);
    // A step more than the lateness, and a millisecond for the report's rounding.
    EXPECT_LE(ReportedMs(errA, "delay"), latest + step + 1);
  }
}

// Two viewers shown different pictures under one name go apart at once:
// the first digest, a second in, finds it on both, and both keep records.
TEST(Match, MachinesThatGoApartAreCaughtWithinASecond) {
  Dirs d;
  fs::copy_file(PC_FIXTURES "/colours.gyf", d.one + "/pic.gyf");
  std::string other = Bytes(d.one + "/pic.gyf");
  other[other.size() / 2] ^= 0x11;
  std::ofstream(d.two + "/pic.gyf", std::ios::binary) << other;
  const std::string viewer = PC_BIN_DIR "/gyfview";
  Offered one = Offer(viewer, {"pic.gyf"}, d.one);
  ASSERT_FALSE(one.code.empty());
  auto two = Join(viewer, {"pic.gyf"}, d.two, one.port, one.code);
  // Both read in turns: a terminal not read holds its host up.
  for (int i = 0; i < 200 && !(one.program->Shows("went apart") && two->Shows("went apart")); ++i) {
    one.program->Drain(25);
    two->Drain(25);
  }
  ASSERT_TRUE(one.program->Shows("went apart")) << one.program->ErrorOutput();
  ASSERT_TRUE(two->Shows("went apart")) << two->ErrorOutput();
  // Both go on alone: a key ends each viewer by itself.
  one.program->Send(" ");
  two->Send(" ");
  for (PtyProgram* p : {one.program.get(), two.get()}) {
    EXPECT_NE(p->Wait(), -1);
    std::string err = p->ErrorOutput();
    EXPECT_NE(err.find("the two machines went apart at 1.00 s"), std::string::npos) << err;
    EXPECT_NE(err.find("the record of this match: "), std::string::npos) << err;
  }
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
  ASSERT_TRUE(a.ReadUntil([&] { return a.Shows("connection to the other machine was lost"); })) << a.ErrorOutput();
  a.Send("alone");
  EXPECT_TRUE(a.ReadUntil([&] { return a.Rows()[0] == "alone"; }));
  a.Send("\x1b[21~");
  EXPECT_NE(a.Wait(), -1);
}

int Connect(const std::string& port) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return -1;
  timeval t{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  return fd;
}

// Everything the peer says back until it closes.
std::string Exchange(const std::string& port, const std::string& bytes) {
  int fd = Connect(port);
  if (fd < 0) return "refused";
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[1024];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return got;
}

// What a listening host answers to whoever comes: a Bye that says why to a
// player with a wrong code or another program, nothing at all to what does
// not speak the match protocol, and, once its player has joined, no answer
// to anyone.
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
  auto bye = [](protocol::Bye::Why why) { return std::string(1, static_cast<char>(why)); };
  struct Case {
    const char* what;
    std::string sends;
    std::string answerHas;  // "" for no answer at all
  };
  const std::string v(ProgramsVersion());
  const std::vector<Case> cases = {
      {"a web browser", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", ""},
      {"a wrong code", hello("gyfedit", v, "nope00"), bye(protocol::Bye::Why::WrongCode)},
      {"another program", hello("drox", v, one.code), bye(protocol::Bye::Why::OtherProgram)},
      {"another version", hello("gyfedit", v + ".1", one.code), bye(protocol::Bye::Why::OtherProgram)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string answer = Exchange(one.port, c.sends);
    if (c.answerHas.empty()) {
      EXPECT_EQ(answer, "");
    } else {
      // The Bye says why; to the player with the code, after this side's Hello.
      protocol::Decoder dec;
      dec.Feed(answer);
      std::optional<protocol::Message> m = dec.Next();
      if (m && std::holds_alternative<protocol::Hello>(*m)) m = dec.Next();
      ASSERT_TRUE(m && std::holds_alternative<protocol::Bye>(*m)) << answer.size();
      EXPECT_EQ(static_cast<char>(std::get<protocol::Bye>(*m).why), c.answerHas[0]);
    }
  }
  auto two = Join(Editor, {}, d.two, one.port, one.code);
  ASSERT_TRUE(two->ReadUntil([&] { return two->Shows("ABOUT"); }));
  EXPECT_EQ(Exchange(one.port, hello("gyfedit", v, one.code)), "refused");
  std::string said = one.program->ErrorOutput();
  EXPECT_NE(said.find("turned away 127.0.0.1: a wrong code"), std::string::npos) << said;
  EXPECT_NE(said.find("turned away 127.0.0.1: bytes that are not the match protocol"), std::string::npos) << said;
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
