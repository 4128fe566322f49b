// The console library's keyboard, speaker and delay, on the headless host's
// virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace {

using pc::HostKey;
using pc::NanosPerMilli;
using pc::StopRun;
using pc::TheMachine;
using pc::headless::HeadlessHost;
using pc::headless::Script;

TEST(ConsoleKeys, ExtendedKeyReadsAsZeroThenScanCode) {
  struct Case {
    const char* keys;
    std::vector<int> codes;
  } cases[] = {
      {"F1", {0, 59}},          {"F10", {0, 68}},      {"Up", {0, 72}},
      {"Del", {0, 83}},         {"Alt+D", {0, 32}},    {"Shift+Tab", {0, 15}},
      {"A Left b", {'a', 0, 75, 'b'}}, {"Enter Esc", {13, 27}},
  };
  for (const Case& c : cases) {
    HeadlessHost host(Script().Keys(c.keys));
    std::vector<int> codes;
    pc::RunBody(host, [&] {
      for (std::size_t i = 0; i < c.codes.size(); ++i) codes.push_back(static_cast<Byte>(ReadKey()));
    });
    EXPECT_EQ(codes, c.codes) << c.keys;
  }
}

// The basic read drops, at the read, what only the enhanced read returns,
// and gives the grey keys and keypad Enter and / the keypad's codes; line
// input reads the same way.
TEST(ConsoleKeys, TheBasicReadDropsTheEnhancedKeyboardsOwnKeys) {
  struct Case {
    const char* keys;
    std::vector<int> codes;  // what ReadKey returns until the script is spent
  } cases[] = {
      {"F11 F12 Shift+F11 Ctrl+F12 Alt+F11 A", {'a'}},
      {"Ctrl+Up Ctrl+Down Ctrl+Tab Alt+Tab Alt+Left Alt+Del Enter", {13}},
      {"Alt+Enter Alt+Esc Alt+Backspace Alt+LeftBracket Alt+Semicolon Alt+KPMinus Alt+KPEnter", {}},
      {"Ctrl+KP5 Ctrl+KPPlus Ctrl+KPDivide Alt+F12 B", {'b'}},
      {"Home Ctrl+Home Ctrl+PgUp KPEnter Ctrl+KPEnter KPDivide", {0, 71, 0, 119, 0, 132, 13, 10, '/'}},
  };
  for (const Case& c : cases) {
    HeadlessHost host(Script().Keys(c.keys));
    std::vector<int> codes;
    pc::RunBody(host, [&] {
      for (;;) codes.push_back(static_cast<Byte>(ReadKey()));
    });
    EXPECT_EQ(codes, c.codes) << c.keys;
  }
}

// Function 1 takes such a key off the buffer and looks at the next: a
// program that polls KeyPressed sees no key, and the key leaves room.
TEST(ConsoleKeys, KeyPressedTakesTheDroppedKeysOffTheBuffer) {
  HeadlessHost host(Script().Keys("F11 Alt+Up").Wait(1000).Keys("F12"));
  std::vector<bool> pressed;
  std::vector<std::size_t> held;
  pc::RunBody(host, [&] {
    while (TheMachine().keyboard().Size() < 2) TheMachine().PollInput();
    pressed.push_back(KeyPressed());
    held.push_back(TheMachine().keyboard().Size());
    while (TheMachine().keyboard().Empty()) TheMachine().PollInput();
    held.push_back(TheMachine().keyboard().Size());
    pressed.push_back(KeyPressed());
    held.push_back(TheMachine().keyboard().Size());
  });
  EXPECT_EQ(pressed, (std::vector<bool>{false, false}));
  EXPECT_EQ(held, (std::vector<std::size_t>{0, 1, 0}));
}

TEST(ConsoleKeys, PendingScanCodeCountsAsAKeyPressed) {
  HeadlessHost host(Script().Key(HostKey::F2).Wait(1000).Key(HostKey::A));
  std::vector<bool> pressed;
  std::vector<int> codes;
  pc::RunBody(host, [&] {
    while (!KeyPressed()) {
    }
    codes.push_back(ReadKey());
    pressed.push_back(KeyPressed());  // the scan code of F2 waits
    codes.push_back(ReadKey());
    pressed.push_back(KeyPressed());  // A is a second away
  });
  EXPECT_EQ(codes, (std::vector<int>{0, 60}));
  EXPECT_EQ(pressed, (std::vector<bool>{true, false}));
}

TEST(ConsoleKeys, ReadKeyWaitsOnTheClockForTheNextKey) {
  HeadlessHost host(Script().Wait(500).Key(HostKey::Z));
  char key = 0;
  pc::Nanos at = 0;
  pc::RunBody(host, [&] {
    key = ReadKey();
    at = TheMachine().Now();
  });
  EXPECT_EQ(key, 'z');
  EXPECT_GE(at, 500 * NanosPerMilli);
  EXPECT_LT(at, 600 * NanosPerMilli);
}

TEST(ConsoleKeys, KeyPressedPollingLetsTimePass) {
  // A bare polling loop is a busy wait: the clock reaches the key.
  HeadlessHost host(Script().Wait(3000).Key(HostKey::Enter));
  pc::Nanos at = 0;
  pc::RunBody(host, [&] {
    while (!KeyPressed()) {
    }
    at = TheMachine().Now();
  });
  EXPECT_GE(at, 3000 * NanosPerMilli);
}

TEST(ConsoleKeys, ReadKeyWithNothingLeftEndsTheHeadlessRun) {
  HeadlessHost host;
  pc::RunResult result = pc::RunBody(host, [] { ReadKey(); });
  EXPECT_EQ(result.why, StopRun::Why::InputSpent);
}

TEST(ConsoleKeys, ExtendedKeyIsNotCarriedIntoTheNextRun) {
  HeadlessHost first(Script().Key(HostKey::F5));
  pc::RunBody(first, [] { ReadKey(); });  // leaves 63 pending
  HeadlessHost second(Script().Key(HostKey::X));
  char key = 0;
  pc::RunBody(second, [&] { key = ReadKey(); });
  EXPECT_EQ(key, 'x');
}

TEST(ConsoleSound, FrequenciesAboveEighteenHertzReachTheSpeaker) {
  struct Case {
    Word hz;
    unsigned divisor;  // 0: nothing happens
  } cases[] = {{0, 0}, {1, 0}, {18, 0}, {19, 62799}, {100, 11931}, {1000, 1193}, {65535, 18}};
  for (const Case& c : cases) {
    HeadlessHost host;
    pc::RunBody(host, [&] { Sound(c.hz); });
    // The run's end switches a sounding speaker off.
    if (c.divisor == 0) {
      EXPECT_TRUE(host.SpeakerLog().empty()) << c.hz;
    } else {
      ASSERT_EQ(host.SpeakerLog().size(), 2u) << c.hz;
      EXPECT_EQ(host.SpeakerLog()[0].hz, c.hz);
      EXPECT_EQ(host.SpeakerLog()[0].divisor, c.divisor) << c.hz;
      EXPECT_EQ(host.SpeakerLog()[1].divisor, 0u);
    }
  }
}

TEST(ConsoleSound, NotesLastTheirDelayInVirtualTime) {
  HeadlessHost host;
  pc::RunBody(host, [] {
    Sound(440);
    Delay(250);
    NoSound();
    Delay(0);
    Sound(880);
    Delay(65535);
    NoSound();
  });
  const auto& log = host.SpeakerLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].at, 0u);
  EXPECT_EQ(log[0].hz, 440u);
  EXPECT_EQ(log[1].at, 250 * NanosPerMilli);
  EXPECT_EQ(log[1].divisor, 0u);
  EXPECT_EQ(log[2].at, 250 * NanosPerMilli);
  EXPECT_EQ(log[3].at, (250 + 65535) * NanosPerMilli);
}

TEST(ConsoleSound, BellOfCharacterOutputGoesToTheHost) {
  HeadlessHost host;
  pc::RunBody(host, [] { Write("\a\a"); });
  EXPECT_EQ(host.Bells(), 2u);
}

}  // namespace
