// The lockstep schedule on its own: both machines hand over the same input
// at the same step in the same order, a changed delay never puts input into
// a step already closed, and a peer that breaks the rules is caught.
#include <gtest/gtest.h>

#include "host/session/lockstep.h"

namespace pc::session {
namespace {

using common::MachineInput;

// Two schedules passing their Keys straight to each other.
struct Pair {
  Lockstep offered{true, 2}, joined{false, 2};
  void Close(std::uint64_t now) {
    std::string why;
    if (auto k = offered.Close(now)) {
      EXPECT_TRUE(joined.Receive(*k, now + 100, why)) << why;
    }
    if (auto k = joined.Close(now)) {
      EXPECT_TRUE(offered.Receive(*k, now + 100, why)) << why;
    }
  }
};

TEST(Lockstep, BothSidesHandOverTheSameInputInTheSameOrder) {
  Pair p;
  p.Close(0);
  p.offered.Schedule(1, MachineInput::Typed('a'));
  p.joined.Schedule(1, MachineInput::Typed('b'));
  p.joined.Schedule(1, MachineInput::Typed('c'));
  EXPECT_FALSE(p.offered.Have(3));  // not closed yet
  p.Close(1);
  for (Lockstep* side : {&p.offered, &p.joined}) {
    ASSERT_TRUE(side->Have(3));
    EXPECT_TRUE(side->Take(2).empty());
    std::vector<MachineInput> got;
    for (const protocol::StepInput& s : side->Take(3)) got.push_back(s.input);
    EXPECT_EQ(got, (std::vector<MachineInput>{MachineInput::Typed('a'), MachineInput::Typed('b'),
                                             MachineInput::Typed('c')}));
    EXPECT_FALSE(side->Pending());
  }
}

TEST(Lockstep, AShorterDelayNeverReachesIntoAClosedStep) {
  Lockstep s(true, 6);
  s.Close(10);  // closed through 16
  s.SetDelay(1);
  s.Schedule(11, MachineInput::Typed('x'));  // 12 is closed: it goes to 17
  auto k = s.Close(11);
  EXPECT_FALSE(k.has_value());  // 12 is no further than 16
  k = s.Close(16);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->through, 17u);
  ASSERT_EQ(k->inputs.size(), 1u);
  EXPECT_EQ(k->inputs[0].step, 17u);
}

TEST(Lockstep, APeerThatBreaksTheRulesIsCaughtAndOneThatLeftCountsAsEmpty) {
  Lockstep s(false, 2);
  std::string why;
  ASSERT_TRUE(s.Receive({5, 3, {}}, 100, why));
  EXPECT_FALSE(s.Receive({4, 2, {}}, 100, why));
  EXPECT_NE(why.find("went back"), std::string::npos);
  EXPECT_FALSE(s.Receive({8, 6, {{5, MachineInput::Typed('z')}}}, 100, why));
  EXPECT_NE(why.find("a step it had closed"), std::string::npos);
  s.Close(20);
  EXPECT_FALSE(s.Have(9));
  s.PeerGone();
  EXPECT_TRUE(s.Have(9));
}

// What a peer may make this machine hold is bounded: its steps no further
// ahead than the limit, its input waiting to go in no more than MaxHeld; a
// message that breaks either is refused whole, and the held input is
// counted down as it is taken.
TEST(Lockstep, APeerCannotMakeThisMachineHoldWithoutBound) {
  Lockstep s(true, 2);
  std::string why;
  EXPECT_FALSE(s.Receive({1'000'000, 999'999, {}}, 300, why));
  EXPECT_NE(why.find("too far ahead"), std::string::npos) << why;
  auto typed = [](std::uint64_t from, std::size_t n) {
    protocol::Keys k{from + n, from + n, {}};
    for (std::size_t i = 0; i < n; ++i) k.inputs.push_back({from + 1 + i, MachineInput::Typed('a')});
    return k;
  };
  ASSERT_TRUE(s.Receive(typed(0, Lockstep::MaxHeld - 10), 1'000'000, why)) << why;
  EXPECT_FALSE(s.Receive(typed(Lockstep::MaxHeld - 10, 11), 1'000'000, why));
  EXPECT_NE(why.find("more input than a match holds"), std::string::npos) << why;
  EXPECT_EQ(s.ClosedThere(), Lockstep::MaxHeld - 10);  // the refused message changed nothing
  s.Close(10'000);
  for (std::uint64_t step = 1; step <= 20; ++step) s.Take(step);
  EXPECT_TRUE(s.Receive(typed(Lockstep::MaxHeld - 10, 11), 1'000'000, why)) << why;
}

}  // namespace
}  // namespace pc::session
