// A match over a transport of the test's own: what the other machine sends
// beyond the rules ends the match with a message that says which rule, and
// nothing it sends makes this machine hold more than the rules allow.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/session/byte_codec.h"
#include "host/session/match_link.h"
#include "host/session/tcp_transport.h"
#include "tests/session/memory_transport.h"

namespace pc::session {
namespace {

using common::MachineInput;

using TestTransport = testing::MemoryTransport;

// A match whose greeting is over, this side the one that `offered`.
struct Greeted {
  TestTransport* t = nullptr;
  std::unique_ptr<MatchLink> link;
  explicit Greeted(bool offered, const std::string& record = {}) {
    auto owned = std::make_unique<TestTransport>();
    t = owned.get();
    protocol::Decoder d;
    d.Feed(protocol::Encode(protocol::Hello{}));
    d.Next();
    link = std::make_unique<MatchLink>(std::move(owned), std::move(d), offered, protocol::Start{10000, 2},
                                       MatchLink::Clock::now(), record);
  }
  // At machine time `now`.
  void Hear(const std::string& bytes, Nanos now = 0) {
    t->in += bytes;
    link->Pump(now);
  }
};

// Keys closing the `steps` after `from`, with `perStep` typed keys in each.
protocol::Keys Typed(std::uint64_t from, std::uint64_t steps, std::size_t perStep = 1) {
  protocol::Keys k{from + steps, from, {}};
  for (std::uint64_t step = from + 1; step <= from + steps; ++step) {
    for (std::size_t i = 0; i < perStep; ++i) k.inputs.push_back({step, MachineInput::Typed('a')});
  }
  return k;
}

TEST(MatchLink, WhatBreaksTheRulesEndsTheMatchSayingWhich) {
  std::string tooLong;
  PutNumber(tooLong, protocol::MaxMessage + 1);
  tooLong += std::string(protocol::MaxMessage + 1, '\x03');
  std::string manyKeys;
  for (std::uint64_t at = 0; at < 60; at += 10) manyKeys += protocol::Encode(Typed(at, 10, 100));
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"far-future steps", protocol::Encode(Typed(1'000'000, 10)), "too far ahead"},
      {"input held beyond the bound", manyKeys, "more input than a match holds"},
      {"a message beyond the size", tooLong, "a message longer than the 16384 bytes"},
      {"a digest between the digests' steps", protocol::Encode(protocol::Digest{150, 1}), "a digest of a step"},
      {"digests far ahead", protocol::Encode(protocol::Digest{1'000'000, 1}), "a digest of a step"},
      {"a second greeting", protocol::Encode(protocol::Hello{}), "only a greeting sends"},
      {"a file once the match is on", protocol::Encode(protocol::File{"A.GYF", false, true, 4}), "only a greeting sends"},
      {"garbage", std::string("\x02\x09\x09", 3), "not the match protocol"},
  };
  for (bool offered : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (offered ? ", offering side" : ", joining side"));
      Greeted g(offered);
      g.Hear(c.bytes);
      EXPECT_FALSE(g.link->Playing());
      EXPECT_NE(g.link->Ended().find(c.says), std::string::npos) << g.link->Ended();
      EXPECT_LE(g.link->PeerHeld(), Lockstep::MaxHeld);
      EXPECT_TRUE(g.t->closed);
    }
  }
}

// Digests a second apart, each once, go on being compared for as long as
// the match lasts: the bound is on those not yet compared.
TEST(MatchLink, DigestsOfEverySecondAreTakenAndCompared) {
  Greeted g(true);
  for (std::uint64_t step = 100; step <= 300; step += 100) {
    g.Hear(protocol::Encode(protocol::Keys{step + 2, step, {}}) + protocol::Encode(protocol::Digest{step, 7}),
           static_cast<Nanos>(step) * MatchStep);
    g.link->Digest(step, 7);
  }
  EXPECT_TRUE(g.link->Playing()) << g.link->Ended();
  EXPECT_EQ(g.link->Stats().digestsCompared, 3u);
}

// The note at the match's end fits a terminal's line with the record's
// place in it: the whole why where it fits, a shorter one where it does not.
TEST(MatchLink, TheEndNoteFitsALineWithTheRecordsPlace) {
  const std::string record = "/tmp/gyfedit-270104-023623.rec";
  const Nanos at = 88'900 * MatchStep;
  for (bool apart : {true, false}) {
    Greeted g(true, record);
    if (apart) {
      g.Hear(protocol::Encode(protocol::Keys{88'902, 88'900, {}}) + protocol::Encode(protocol::Digest{88'900, 2}), at);
      g.link->Digest(88'900, 1);
    } else {
      g.Hear(protocol::Encode(protocol::Bye{protocol::Bye::Why::Left, {}}));
    }
    unsigned version = 0;
    const std::string note = g.link->Note(version);
    EXPECT_LE(note.size() + 2, 80u) << note;
    EXPECT_EQ(note, apart ? "match over: went apart at 889.00 s; record: " + record
                          : "match over: the other player left; record: " + record);
    EXPECT_EQ(g.link->Ended(), apart ? "the two machines went apart at 889.00 s (their states differ)"
                                     : "the other player left");
  }
}

// A key that ends the program ends it on both machines at one step; the
// machine ahead ends first and says so. Whichever this one was, its note,
// its report and the link's end say how it ended here, whose key it was.
TEST(MatchLink, AProgramEndedOnBothSaysWhoseKeyWhicheverEndedFirst) {
  for (bool peerFirst : {true, false}) {
    SCOPED_TRACE(peerFirst ? "the other machine ended first" : "this machine ended first");
    Greeted g(true);
    if (peerFirst) g.Hear(protocol::Encode(protocol::Bye{protocol::Bye::Why::Ended, {}}));
    EXPECT_EQ(g.t->closes, 0u) << "the link closes once this program ends too";
    g.link->Finish(true, "you ended gyfedit");
    g.Hear(protocol::Encode(protocol::Bye{protocol::Bye::Why::Ended, {}}));
    unsigned version = 0;
    EXPECT_EQ(g.link->Ended(), "you ended gyfedit");
    EXPECT_EQ(g.link->Note(version), "match over: you ended gyfedit");
    EXPECT_EQ(g.t->closes, 1u) << "the link ends once, saying how it ended";
  }
  // Left, not ended by the program: the other machine's word stands.
  Greeted g(true);
  g.Hear(protocol::Encode(protocol::Bye{protocol::Bye::Why::Ended, {}}));
  g.link->Finish(false, "you left");
  EXPECT_EQ(g.link->Ended(), "the program ended on the other machine");
  EXPECT_EQ(g.t->closes, 1u);
}

// A peer that reads nothing: what waits to go to it is bounded, and the
// link says why it gave up.
TEST(TcpTransport, APeerThatReadsNothingIsGivenUpOnAtTheBound) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  TcpTransport t(fds[0]);
  std::string why;
  const std::string piece(4096, 'x');
  for (std::size_t sent = 0; sent <= 2 * TcpTransport::MaxUnsent && !t.Closed(why); sent += piece.size()) t.Send(piece);
  EXPECT_TRUE(t.Closed(why));
  EXPECT_NE(why.find("takes nothing of what this one sends"), std::string::npos) << why;
  close(fds[1]);
}

}  // namespace
}  // namespace pc::session
