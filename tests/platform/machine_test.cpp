// The machine core: clock-derived BIOS tick count and retrace bit, the busy
// wait detection behind the idle point, keyboard buffer, mouse driver, speaker.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/program.h"
#include "platform/runtime.h"

namespace {

using pc::Nanos;
using pc::NanosPerMilli;
using pc::TheMachine;
using pc::headless::HeadlessHost;
using pc::headless::Script;

Word ReadTicks() { return MemW(BiosDataSeg, BiosTickCount); }

// What the BIOS count reads after `ms` milliseconds: 1193182 / 65536 a second.
std::uint32_t TicksAfter(std::uint64_t ms) { return static_cast<std::uint32_t>(ms * 1193182ull / 65536000ull); }

TEST(MachineClock, TickCountFollowsTheClockWithoutDrift) {
  struct Case {
    Word ms;
  } cases[] = {{0}, {54}, {55}, {1000}, {60000}};
  for (const Case& c : cases) {
    HeadlessHost host;
    std::uint32_t seen = 0;
    pc::RunBody(host, [&] {
      TheMachine().IdleUntil(c.ms * NanosPerMilli);
      seen = MemW(BiosDataSeg, BiosTickCount) | (MemW(BiosDataSeg, BiosTickCount + 2) << 16);
    });
    EXPECT_EQ(seen, TicksAfter(c.ms)) << c.ms << " ms";
  }
  // 405 s of waiting: 7373 ticks, not a tick more or less.
  HeadlessHost host;
  Word seen = 0;
  pc::RunBody(host, [&] {
    for (int i = 0; i < 81; ++i) TheMachine().IdleUntil(TheMachine().Now() + 5000 * NanosPerMilli);
    seen = ReadTicks();
  });
  EXPECT_EQ(seen, TicksAfter(405000));
}

TEST(MachineClock, PollingTheTickCountEndsAtTheNextTick) {
  // A loop in the style of a tick delay: read a target, spin until reached.
  HeadlessHost host;
  std::vector<Nanos> ends;
  pc::RunBody(host, [&] {
    for (int step = 0; step < 3; ++step) {
      Word target = static_cast<Word>(ReadTicks() + 1);
      while (ReadTicks() < target) {
      }
      ends.push_back(TheMachine().Now());
    }
  });
  ASSERT_EQ(ends.size(), 3u);
  for (std::uint32_t k = 1; k <= 3; ++k) {
    Nanos tick = (static_cast<Nanos>(k) * 65536 * pc::NanosPerSecond + 1193181) / 1193182;
    EXPECT_EQ(ends[k - 1], tick) << "step " << k;
  }
}

TEST(MachineClock, RetraceBitRunsAtSeventyFramesASecond) {
  HeadlessHost host;
  int frames = 0;
  Nanos firstEdge = 0;
  pc::RunBody(host, [&] {
    // Count the starts of vertical retrace (bit 3) over one second.
    while (TheMachine().Now() < pc::NanosPerSecond) {
      while ((PortB(DisplayStatusPort) & 8) != 0) {
      }
      while ((PortB(DisplayStatusPort) & 8) == 0) {
      }
      if (frames++ == 0) firstEdge = TheMachine().Now();
    }
  });
  EXPECT_NEAR(frames, 70, 1);
  EXPECT_NEAR(static_cast<double>(firstEdge) / 1e6, 400 * 900 / 28.322e3, 0.01);  // 400 lines of 900 dots
}

TEST(MachineClock, HorizontalRetraceWaitEndsWithinOneLine) {
  HeadlessHost host;
  Nanos took = 0;
  pc::RunBody(host, [&] {
    TheMachine().IdleUntil(1000);  // somewhere inside the first line's display
    Nanos start = TheMachine().Now();
    while ((PortB(DisplayStatusPort) & 1) != 0) {
    }
    while ((PortB(DisplayStatusPort) & 1) == 0) {
    }
    took = TheMachine().Now() - start;
    EXPECT_EQ(PortB(DisplayStatusPort) & 1, 1);
  });
  EXPECT_GT(took, 0u);
  EXPECT_LT(took, 31'778u);  // one 900-dot line at 28.322 MHz
}

TEST(MachineIdle, BusyInputWaitJumpsToTheNextEventAndEndsWhenTheScriptIsSpent) {
  HeadlessHost host(Script{}.Wait(500).Key(pc::HostKey::A));
  Nanos sawKeyAt = 0;
  pc::RunResult result = pc::RunBody(host, [&] {
    for (;;) {
      TheMachine().PollInput();
      if (!TheMachine().keyboard().Empty()) {
        sawKeyAt = TheMachine().Now();
        TheMachine().keyboard().Pop();
        TheMachine().NoteActivity();
      }
    }
  });
  EXPECT_EQ(result.why, pc::StopRun::Why::InputSpent);
  EXPECT_EQ(sawKeyAt, 500 * NanosPerMilli);
}

TEST(MachineIdle, PollingBetweenDelaysKeepsTheClockRunning) {
  // An animation that checks for a key once a pass: it must not be ended or
  // sped up while script events lie ahead.
  HeadlessHost host(Script{}.Wait(1000).Key(pc::HostKey::A));
  int passes = 0;
  pc::RunBody(host, [&] {
    do {
      ++passes;
      TheMachine().IdleUntil(TheMachine().Now() + 130 * NanosPerMilli);
      TheMachine().PollInput();
    } while (TheMachine().keyboard().Empty());
  });
  EXPECT_EQ(passes, 8);  // the key arrives at 1000 ms, during the 8th pass
}

TEST(MachineIdle, SnapshotProbesRunAfterTheInputBeforeThemIsTaken) {
  std::size_t keysSeen = 0, seenByProbe = 99;
  HeadlessHost host(Script{}.Key(pc::HostKey::A).Key(pc::HostKey::B).Call([&] { seenByProbe = keysSeen; }));
  pc::RunBody(host, [&] {
    for (;;) {
      TheMachine().PollInput();
      if (TheMachine().keyboard().Pop()) {
        ++keysSeen;
        TheMachine().NoteActivity();
      }
    }
  });
  EXPECT_EQ(keysSeen, 2u);
  EXPECT_EQ(seenByProbe, 2u);
}

TEST(MachineIdle, TimeLimitEndsARunThatNeverWaitsForInput) {
  pc::headless::Options options;
  options.timeLimit = 10 * pc::NanosPerSecond;
  HeadlessHost host(Script{}, options);
  pc::RunResult result = pc::RunBody(host, [&] {
    for (;;) TheMachine().IdleUntil(TheMachine().Now() + 1000 * NanosPerMilli);
  });
  EXPECT_EQ(result.why, pc::StopRun::Why::TimeLimit);
  EXPECT_EQ(host.Now(), 10 * pc::NanosPerSecond);
}

TEST(MachineKeyboard, FullBufferDropsKeysWithABeep) {
  HeadlessHost host;
  pc::RunBody(host, [&] {
    pc::Keyboard& kb = TheMachine().keyboard();
    for (int i = 0; i < 16; ++i) kb.Push({static_cast<Byte>('a' + i), 0x1E});
    EXPECT_EQ(kb.Size(), 15u);
    EXPECT_EQ(kb.Dropped(), 1u);
    EXPECT_EQ(kb.Pop()->ch, 'a');
    EXPECT_TRUE(kb.Push({'z', 0x2C}));
    EXPECT_EQ(kb.Size(), 15u);
  });
  EXPECT_EQ(host.Bells(), 1u);
}

TEST(MachineMouse, DriverCounterAndTextModeCoordinates) {
  HeadlessHost host;
  pc::RunBody(host, [&] {
    Registers r;
    r.AX = 0;
    Intr(0x33, r);
    EXPECT_EQ(r.AX, 0xFFFF);
    r = {};
    r.AX = 3;
    Intr(0x33, r);
    EXPECT_EQ(r.CX, 320);  // reset centres the pointer
    EXPECT_EQ(r.DX, 96);   // 100 rounded down to a cell
    pc::MouseDriver& mouse = TheMachine().mouse();
    EXPECT_FALSE(mouse.CursorShown());
    struct Step {
      Word fn;
      bool shown;
    } steps[] = {{1, true}, {1, true}, {2, false}, {2, false}, {1, false}, {1, true}};
    for (const Step& s : steps) {
      r = {};
      r.AX = s.fn;
      Intr(0x33, r);
      EXPECT_EQ(mouse.CursorShown(), s.shown) << "after function " << s.fn;
    }
    struct Move {
      int x, y;
      Word cx, dx;
    } moves[] = {{0, 0, 0, 0}, {7, 7, 0, 0}, {8, 15, 8, 8}, {639, 199, 632, 192}, {-5, 900, 0, 192}};
    for (const Move& m : moves) {
      mouse.MoveTo(m.x, m.y);
      r = {};
      r.AX = 3;
      Intr(0x33, r);
      EXPECT_EQ(r.CX, m.cx) << m.x;
      EXPECT_EQ(r.DX, m.dx) << m.y;
    }
    mouse.SetButtons(3);
    r = {};
    r.AX = 3;
    Intr(0x33, r);
    EXPECT_EQ(r.BX, 3);
  });
}

TEST(MachineSpeaker, ChangesAreTimestampedOnTheMachineClock) {
  HeadlessHost host;
  pc::RunBody(host, [&] {
    TheMachine().SpeakerOn(200);
    TheMachine().IdleUntil(5000 * NanosPerMilli);
    TheMachine().SpeakerOff();
  });
  ASSERT_EQ(host.SpeakerLog().size(), 2u);
  EXPECT_EQ(host.SpeakerLog()[0].at, 0u);
  EXPECT_EQ(host.SpeakerLog()[0].hz, 200u);
  EXPECT_EQ(host.SpeakerLog()[0].divisor, 1193182u / 200);
  EXPECT_EQ(host.SpeakerLog()[1].at, 5000 * NanosPerMilli);
  EXPECT_EQ(host.SpeakerLog()[1].divisor, 0u);
}

// The BIOS beep is the speaker's: the log a headless run writes has it, at
// 896 Hz for 125 ms, over a tone the program sounds, as the one speaker plays it.
TEST(MachineSpeaker, TheBiosBeepSoundsThroughTheSpeaker) {
  using pc::headless::SpeakerChange;
  constexpr unsigned Beep = pc::Machine::BeepDivisor;
  constexpr unsigned Tone = 1193182u / 440;
  auto at = [](Nanos ms) { return ms * NanosPerMilli; };
  auto wait = [](Nanos ms) { TheMachine().IdleUntil(TheMachine().Now() + ms * NanosPerMilli); };
  struct Case {
    const char* name;
    std::function<void()> body;
    std::vector<SpeakerChange> log;
  };
  const Case cases[] = {
      {"alone", [&] { TheMachine().Bell(); wait(500); },
       {{0, 896, Beep}, {at(125), 0, 0}}},
      {"over a tone, which comes back after it",
       [&] { TheMachine().SpeakerOn(440); wait(10); TheMachine().Bell(); wait(200); TheMachine().SpeakerOff(); },
       {{0, 440, Tone}, {at(10), 896, Beep}, {at(135), 440, Tone}, {at(210), 0, 0}}},
      {"cut short by the program's own tone",
       [&] { TheMachine().Bell(); wait(50); TheMachine().SpeakerOn(440); wait(200); },
       {{0, 896, Beep}, {at(50), 440, Tone}, {at(250), 0, 0}}},
      {"lengthened by a second beep", [&] { TheMachine().Bell(); wait(100); TheMachine().Bell(); wait(500); },
       {{0, 896, Beep}, {at(225), 0, 0}}},
      {"at the end of the run, heard to its end", [&] { TheMachine().Bell(); },
       {{0, 896, Beep}, {at(125), 0, 0}}},
  };
  for (const Case& c : cases) {
    HeadlessHost host;
    pc::RunBody(host, c.body);
    ASSERT_EQ(host.SpeakerLog().size(), c.log.size()) << c.name;
    for (std::size_t i = 0; i < c.log.size(); ++i) {
      EXPECT_EQ(host.SpeakerLog()[i].at, c.log[i].at) << c.name << " #" << i;
      EXPECT_EQ(host.SpeakerLog()[i].hz, c.log[i].hz) << c.name << " #" << i;
      EXPECT_EQ(host.SpeakerLog()[i].divisor, c.log[i].divisor) << c.name << " #" << i;
    }
  }
}

// A wait for a key jumps the virtual clock past the beep's end: a snapshot
// taken at the moment it jumps to already has the end, at its own time.
TEST(MachineSpeaker, ASnapshotWhileWaitingForAKeyHasTheBeepsEnd) {
  std::vector<pc::headless::SpeakerChange> seen;
  HeadlessHost* probed = nullptr;
  HeadlessHost host(Script{}.Wait(1000).Call([&] { seen = probed->SpeakerLog(); }).Key(pc::HostKey::A));
  probed = &host;
  pc::RunBody(host, [] {
    TheMachine().Bell();
    ReadKey();
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].divisor, pc::Machine::BeepDivisor);
  EXPECT_EQ(seen[1].at, 125 * NanosPerMilli);
  EXPECT_EQ(seen[1].divisor, 0u);
}

// Keys typed into a full buffer while the program is busy: each one dropped
// beeps, and the beeps are in the log where a real host plays them.
TEST(MachineSpeaker, KeysDroppedFromAFullBufferBeepInTheLog) {
  HeadlessHost host(Script{}.Wait(100).Text("abcdefghijklmnopq"));
  pc::RunBody(host, [] { TheMachine().IdleUntil(2000 * NanosPerMilli); });
  ASSERT_EQ(host.SpeakerLog().size(), 2u);
  EXPECT_EQ(host.SpeakerLog()[0].at, 400 * NanosPerMilli);  // the 16th key, 15 paces of 20 ms on
  EXPECT_EQ(host.SpeakerLog()[0].divisor, pc::Machine::BeepDivisor);
  EXPECT_EQ(host.SpeakerLog()[1].at, (420 + 125) * NanosPerMilli);  // the 17th lengthens it
  EXPECT_EQ(host.SpeakerLog()[1].divisor, 0u);
}

TEST(MachineStart, BiosDataAreaOfAColourAndAMonochromeMachine) {
  for (bool mono : {false, true}) {
    HeadlessHost host;
    pc::MachineConfig config;
    config.monochrome = mono;
    pc::RunBody(host, [&] {
      EXPECT_EQ((MemB(BiosDataSeg, BiosEquipment) & 0x30) == 0x30, mono);
      EXPECT_EQ(MemB(BiosDataSeg, BiosVideoMode), mono ? 7 : 3);
      EXPECT_EQ(MemW(BiosDataSeg, BiosScreenCols), 80);
      Word seg = mono ? MonoTextSeg : ColorTextSeg;
      EXPECT_EQ(MemB(seg, 1), 0x07);
      EXPECT_EQ(TheMachine().Display().text, TheMachine().At(seg, 0));
    }, config);
  }
}

}  // namespace
