// A peer that floods a real host with what no machine of a match sends, in
// each direction (it joins a host that offers, or offers to one that joins):
// the host ends the match saying why, keeps its memory within a few MB of a
// run alone, and goes on with its own keyboard.
#include <gtest/gtest.h>
#include <signal.h>

#include "host/session/record.h"
#include "tests/session/hostile_peer.h"
#include "tests/session/match_harness.h"
#include "tests/support/scratch_dir.h"

namespace pc::session::testing {
namespace {

const std::string Drox = PC_BIN_DIR "/drox";

protocol::Hello DroxHello(const std::string& code) {
  protocol::Hello h;
  h.program = "drox";
  h.programsVersion = std::string(ProgramsVersion());
  h.code = code;
  return h;
}

// The peak memory of drox alone after `ms` in its title.
long SoloPeakKb(const std::string& dir, int ms) {
  PtyProgram solo(Drox, {}, dir, {});
  solo.Drain(ms);
  long kb = PeakMemoryKb(solo.Pid());
  solo.Signal(SIGTERM);
  solo.Wait();
  return kb;
}

TEST(HostilePeer, AFloodOfFarFutureKeysEndsTheMatchAndHoldsNoMemory) {
  test_support::ScratchDir scratch(false, "pchostile");
  const std::string dir = scratch.path().string();
  const long solo = SoloPeakKb(dir, 1500);
  const std::string flood = FarFutureKeys(3000, 3000);
  for (bool hostileJoins : {true, false}) {
    SCOPED_TRACE(hostileJoins ? "the hostile peer joins" : "the hostile peer offers");
    HostilePeer peer;
    std::unique_ptr<PtyProgram> drox;
    if (hostileJoins) {
      Offered one = Offer(Drox, {}, dir);
      ASSERT_FALSE(one.code.empty()) << one.program->ErrorOutput();
      drox = std::move(one.program);
      ASSERT_TRUE(peer.JoinAt(one.port, DroxHello(one.code)));
    } else {
      peer.Listen();
      drox = Join(Drox, {}, dir, peer.Port(), "abc234");
      ASSERT_TRUE(peer.Offer(DroxHello("abc234")));
    }
    drox->Drain(500);
    peer.Send(flood);
    drox->Drain(3000);
    const long peak = PeakMemoryKb(drox->Pid());
    std::printf("drox alone %ld KB; with a hostile peer that %s, %ld KB\n", solo, hostileJoins ? "joins" : "offers", peak);
    EXPECT_LT(peak, solo + 8 * 1024);
    EXPECT_TRUE(drox->ReadUntil([&] { return drox->Shows("match over: the other machine broke the match's rules"); }));
    drox->Signal(SIGTERM);
    EXPECT_NE(drox->Wait(), -1);
    EXPECT_NE(drox->ErrorOutput().find("the match ended: the other machine sent input for steps too far ahead"),
              std::string::npos)
        << drox->ErrorOutput();
  }
}

}  // namespace
}  // namespace pc::session::testing
