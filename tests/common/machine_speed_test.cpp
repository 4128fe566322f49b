/*
 * Checks the speed settings and the clock that turns real time into machine time. Speeds are
 * stepped, parsed and chosen by key as plain values. The clock tests build a MachineClock at t0
 * and hand it later instants themselves, so nothing sleeps and the results are exact. SetSpeed and
 * EndWait change the clock for the checks after them, so the order of lines inside a clock test
 * matters.
 */
#include "host/common/machine_speed.h"

#include <gtest/gtest.h>

namespace pc::common {
namespace {

using Clock = MachineClock::Clock;
using std::chrono::milliseconds;

TEST(MachineSpeed, TheKeyStepsThroughTheSpeedsAndBack) {
  Speed s = NormalSpeed;
  std::vector<std::string> labels;
  for (int i = 0; i < 5; ++i) {
    labels.push_back(s.Label());
    s = NextSpeed(s);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"1x", "8x", "64x", "no waiting", "1x"}));
  // The step goes to the next speed above the current one, so 400 passes 64 and lands on no
  // waiting, while 2.5 below goes up to 8.
  EXPECT_EQ(NextSpeed({400, false}), NoWaiting);  // a start speed above the steps
  EXPECT_EQ(NextSpeed({2.5, false}), (Speed{8, false}));
  EXPECT_TRUE((Speed{8, false}).Audible());
  EXPECT_FALSE((Speed{64, false}).Audible());
  EXPECT_FALSE(NoWaiting.Audible());
}

TEST(MachineSpeed, SettingFromTheEnvironment) {
  struct Case {
    const char* text;
    std::optional<Speed> speed;
  };
  // The entire text must be "max" or a positive finite number. A trailing letter, zero, a minus
  // sign, infinity and NaN all give no speed.
  const Case cases[] = {
      {"1", NormalSpeed}, {"64", Speed{64, false}}, {"0.5", Speed{0.5, false}}, {"max", NoWaiting},
      {"", std::nullopt}, {"0", std::nullopt},      {"-8", std::nullopt},       {"8x", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSpeed(c.text), c.speed) << '"' << c.text << '"';
}

TEST(MachineSpeed, OnlyPlainAndShiftedF12AreTheHosts) {
  EXPECT_EQ(SpeedKeyFor(HostKey::F12, ModNone), SpeedKey::Step);
  // Lock states are not held modifiers, so they leave the key's meaning alone.
  EXPECT_EQ(SpeedKeyFor(HostKey::F12, ModNumLock | ModCapsLock), SpeedKey::Step);
  EXPECT_EQ(SpeedKeyFor(HostKey::F12, ModShift), SpeedKey::Normal);
  EXPECT_EQ(SpeedKeyFor(HostKey::F12, ModCtrl), SpeedKey::None);
  EXPECT_EQ(SpeedKeyFor(HostKey::F11, ModNone), SpeedKey::None);
}

TEST(MachineClock, MachineTimeRunsAtTheSpeedAndGoesOnAcrossChanges) {
  Clock::time_point t0 = Clock::now();
  MachineClock clock(NormalSpeed, t0);
  EXPECT_EQ(clock.At(t0 + milliseconds(100)), 100 * NanosPerMilli);
  clock.SetSpeed({8, false}, t0 + milliseconds(100));
  EXPECT_EQ(clock.At(t0 + milliseconds(100)), 100 * NanosPerMilli);
  // 100 ms at 1x plus 100 ms at 8x gives 100 + 800 = 900 ms of machine time.
  EXPECT_EQ(clock.At(t0 + milliseconds(200)), 900 * NanosPerMilli);
  // Sleeping for a machine deadline: 800 ms of machine time are 100 ms real.
  EXPECT_EQ(clock.RealTimeOf(900 * NanosPerMilli), t0 + milliseconds(200));
  EXPECT_EQ(clock.RealNanosOf(900 * NanosPerMilli), 200 * NanosPerMilli);
  EXPECT_EQ(clock.RealTimeOf(50 * NanosPerMilli), t0 + milliseconds(100));  // passed: no sleep
  clock.SetSpeed(NormalSpeed, t0 + milliseconds(200));
  EXPECT_EQ(clock.At(t0 + milliseconds(300)), 1000 * NanosPerMilli);
  // At a finite speed a wait must really elapse: EndWait refuses and leaves the clock at 1000 ms.
  EXPECT_FALSE(clock.EndWait(5 * NanosPerSecond, t0 + milliseconds(300)));
  EXPECT_EQ(clock.At(t0 + milliseconds(300)), 1000 * NanosPerMilli);
}

TEST(MachineClock, NoWaitingEndsTimeWaitsAtOnceAndNeverGoesBack) {
  Clock::time_point t0 = Clock::now();
  MachineClock clock(NoWaiting, t0);
  EXPECT_TRUE(clock.EndWait(405 * NanosPerSecond, t0 + milliseconds(1)));
  EXPECT_EQ(clock.At(t0 + milliseconds(1)), 405 * NanosPerSecond);
  // The jump to 405 s becomes the new base, and the 2 ms of real time since then are added to it.
  EXPECT_EQ(clock.At(t0 + milliseconds(3)), 405 * NanosPerSecond + 2 * NanosPerMilli);  // real time between waits
  EXPECT_TRUE(clock.EndWait(NanosPerSecond, t0 + milliseconds(3)));  // already passed
  EXPECT_EQ(clock.At(t0 + milliseconds(3)), 405 * NanosPerSecond + 2 * NanosPerMilli);
}

}  // namespace
}  // namespace pc::common
