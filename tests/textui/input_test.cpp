// Input and tone helpers: key wait and flush, tick delays, the two tones and
// the mouse calls.
#include <gtest/gtest.h>

#include "platform/crt.h"
#include "platform/machine.h"
#include "tests/textui/harness.h"
#include "textui/input.h"

using harness::RunOnHost;
using pc::HostKey;

namespace {

// Runs the input and tone helpers inside a body on the headless host, whose clock is virtual, so
// waits can be measured closely. Each body stores what it sees in captured locals, and the
// expectations follow once the run is over. Bodies that poll call NoteWork between polls to keep
// the clock from jumping ahead, and some pass the KeepAlive script so that the run does not end
// for want of input.
constexpr double TickMs = 65536.0 * 1000.0 / 1193182.0;  // 54.925 ms

double Ms(pc::Nanos n) { return static_cast<double>(n) / 1e6; }

TEST(TickDelay, NothingForZeroOrLessAndTheCounterIsNotRead) {
  // Starts at 1, so that a body that never ran cannot pass for a delay of zero.
  pc::Nanos elapsed = 1;
  RunOnHost([&] {
    pc::Nanos start = pc::TheMachine().Now();
    TickDelay(0);
    TickDelay(-1);
    // The lowest 32-bit integer, written as a difference because 2147483648 does not fit an int.
    // It must not turn into a huge wait.
    TickDelay(-2147483647 - 1);
    elapsed = pc::TheMachine().Now() - start;
  });
  EXPECT_EQ(elapsed, 0u);
}

TEST(TickDelay, EndsOnTheTicksThTickAfterTheCall) {
  double fromTick = 0, fromMidTick = 0, justBefore = 0;
  RunOnHost([&] {
    pc::Machine& m = pc::TheMachine();
    // Brings the clock to a tick boundary, the known starting point for the measurements below.
    TickDelay(1);  // now just after a tick
    pc::Nanos t0 = m.Now();
    TickDelay(3);
    fromTick = Ms(m.Now() - t0);
    // From here 27.9 ms of the tick remain. TickDelay(4) uses them as its first tick and adds
    // three whole ones, 192.7 ms in all instead of 219.7.
    Delay(27);  // half a tick on
    t0 = m.Now();
    TickDelay(4);
    fromMidTick = Ms(m.Now() - t0);
    // The delay before ended on a tick, so 54 ms leave 0.925 ms, and a delay of one tick takes
    // less than a millisecond.
    Delay(54);  // just before the next tick
    t0 = m.Now();
    TickDelay(1);
    justBefore = Ms(m.Now() - t0);
  });
  EXPECT_NEAR(fromTick, 3 * TickMs, 0.01);
  EXPECT_NEAR(fromMidTick, 3 * TickMs + (TickMs - 27), 0.05);
  EXPECT_LT(justBefore, 1.0);
}

void ExpectTones(const std::vector<pc::headless::SpeakerChange>& log,
                 std::initializer_list<std::pair<unsigned, int>> notes) {
  // Each note leaves two entries, the tone and the 0 that ends it. The size has to be right before
  // the loop indexes the log in pairs.
  ASSERT_EQ(log.size(), notes.size() * 2);
  std::size_t i = 0;
  for (auto [hz, ticks] : notes) {
    EXPECT_EQ(log[i].hz, hz);
    EXPECT_EQ(log[i + 1].hz, 0u);
    double length = Ms(log[i + 1].at - log[i].at);
    // A note may start anywhere within a tick, so its first tick can be cut short: 3 ticks last
    // more than 109.85 ms and at most 164.78 ms.
    EXPECT_GT(length, (ticks - 1) * TickMs) << hz;
    EXPECT_LE(length, ticks * TickMs + 0.01) << hz;
    i += 2;
  }
}

TEST(Tones, ErrorToneIsTwoNotesAndEndsWithTheSpeakerOff) {
  auto run = RunOnHost([] { ErrorTone(); });
  ExpectTones(run.speaker, {{200, 3}, {150, 4}});
}

TEST(Tones, ClickToneIsOneNote) {
  auto run = RunOnHost([] { ClickTone(); });
  ExpectTones(run.speaker, {{100, 3}});
}

TEST(Keys, WaitKeyLeavesTheKeyPendingAndFlushKeysDropsExtendedKeysWhole) {
  // Each flag starts as the opposite of what is expected, so a body that stops early fails the
  // test.
  bool idleFlush = true, pendingAfterWait = false, pendingAfterFlush = true;
  char read = 0;
  RunOnHost(
      [&] {
        pc::Keyboard& kb = pc::TheMachine().keyboard();
        FlushKeys();  // nothing pending: returns at once
        harness::NoteWork();
        idleFlush = KeyPressed();
        kb.PressKey(HostKey::F1, pc::ModNone);
        harness::NoteWork();
        WaitKey();
        harness::NoteWork();
        pendingAfterWait = KeyPressed();
        harness::NoteWork();
        FlushKeys();
        harness::NoteWork();
        pendingAfterFlush = KeyPressed();
        kb.PressKey(HostKey::X, pc::ModNone);
        kb.PressKey(HostKey::Left, pc::ModNone);
        kb.PressKey(HostKey::Y, pc::ModNone);
        ReadKey();
        ReadKey();  // the 0 of Left: its scan code is still owed
        // Has to drop the second half of Left and then Y. If either stayed behind, the read below
        // would give it instead of 'z'.
        FlushKeys();
        kb.PressKey(HostKey::Z, pc::ModNone);
        read = ReadKey();
      },
      harness::KeepAlive());
  EXPECT_FALSE(idleFlush);
  EXPECT_TRUE(pendingAfterWait);
  EXPECT_FALSE(pendingAfterFlush);
  EXPECT_EQ(read, 'z');
}

TEST(Keys, WaitKeyWaitsForAKey) {
  bool pending = false;
  pc::Nanos at = 0;
  RunOnHost(
      [&] {
        WaitKey();
        // The script presses the key at 500 ms; WaitKey must return at that very moment and leave
        // the key for KeyPressed to find.
        at = pc::TheMachine().Now();
        harness::NoteWork();
        pending = KeyPressed();
      },
      harness::Script{}.Wait(500).Keys("Q"));
  EXPECT_TRUE(pending);
  EXPECT_EQ(at, 500 * pc::NanosPerMilli);
}

struct MouseReading {
  Integer x = -1, y = -1;
  bool left = false, middle = false, right = false;
};

TEST(Mouse, StatusGivesPositionAndButtonsInLeftMiddleRightOrder) {
  MouseReading none, both, middle;
  bool shownAfterReset = true, shown = false, hidden = true;
  RunOnHost([&] {
    pc::Machine& m = pc::TheMachine();
    auto status = [](MouseReading& r) {
      harness::NoteWork();
      MouseStatus(r.x, r.y, r.left, r.middle, r.right);
    };
    MouseReset();
    shownAfterReset = m.mouse().CursorShown();
    MouseShow();
    shown = m.mouse().CursorShown();
    MouseHide();
    hidden = m.mouse().CursorShown();
    MouseShow();
    // Pixel (75, 37). The status rounds down to the corner of the 8 by 8 cell, hence 72 and 32.
    m.mouse().MoveTo(9 * 8 + 3, 4 * 8 + 5);
    status(none);
    // In the mask bit 0 is left, bit 1 right and bit 2 middle, so 3 means left and right.
    // MouseStatus has another order, with middle in second place.
    m.mouse().SetButtons(3);
    status(both);
    m.mouse().SetButtons(4);
    status(middle);
  }, harness::KeepAlive());
  EXPECT_FALSE(shownAfterReset);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(hidden);
  EXPECT_EQ(none.x, 72);  // cell (10, 5)
  EXPECT_EQ(none.y, 32);
  EXPECT_FALSE(none.left || none.middle || none.right);
  EXPECT_TRUE(both.left);
  EXPECT_TRUE(both.right);
  EXPECT_FALSE(both.middle);
  EXPECT_TRUE(middle.middle);
  EXPECT_FALSE(middle.left || middle.right);
}

}  // namespace
