// The rule for waits on the headless host: which patterns of polls let time
// pass and input in, and which behave as a PC's few microseconds of polls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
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

// What a program saw: the machine time, and the key it read ('-' none, '+' a
// key waiting unread, 'm' the mouse moved).
struct Seen {
  Nanos at;
  char what;
  // Whole lists of these are compared with ==, so the time must match to the nanosecond as well as
  // the character.
  bool operator==(const Seen&) const = default;
};

// gtest finds this overload by argument-dependent lookup and uses it in failure messages, which
// would otherwise show the struct as raw bytes.
void PrintTo(const Seen& s, std::ostream* os) { *os << "{" << s.at << " ns, '" << s.what << "'}"; }

constexpr Nanos Ms(Nanos ms) { return ms * NanosPerMilli; }

// Ends on a poll that finds nothing, so two calls in a row on an empty buffer make two empty polls
// with no work between them.
void FlushKeys() {
  while (KeyPressed()) ReadKey();
}

Word MouseX() {
  Registers regs;
  regs.AX = 3;
  Intr(0x33, regs);
  return regs.CX;
}

void Draw() { SetMemB(0xB800, 0, 'x'); }  // a store into video memory: something besides polling

struct Pattern {
  const char* name;
  Script script;
  std::function<void(std::vector<Seen>&)> body;
  std::vector<Seen> expected;
  // A body that returns ends in Halt; one that waits for a key after the last scripted event ends
  // in InputSpent.
  pc::StopRun::Why end = pc::StopRun::Why::Halt;
};

TEST(WaitRule, PollPatternsOnTheHeadlessHost) {
  // The argument is evaluated before the call: note(seen, ReadKey()) first waits for the key, then
  // stamps the time at which it came.
  auto note = [](std::vector<Seen>& seen, char what) { seen.push_back({TheMachine().Now(), what}); };
  // Asks the keyboard object, so that looking at the state adds no KeyPressed call to the pattern
  // under test.
  auto keyState = [] { return TheMachine().keyboard().KeyWaiting() ? '+' : '-'; };
  // The display's first blanking after power-on: 720 dots of 28.322 MHz.
  const Nanos firstBlanking = (720ull * pc::NanosPerSecond + 28'322'000 - 1) / 28'322'000;
  // Rounded up to the first whole nanosecond at which the tick count has stepped, about 54.925 ms.
  const Nanos firstTick = (65536ull * pc::NanosPerSecond + 1193181) / 1193182;

  const Pattern patterns[] = {
      {"a double flush then ReadKey: the key comes when typed",
       Script{}.Wait(100).Key(pc::HostKey::A),
       [&](std::vector<Seen>& seen) {
         FlushKeys();
         FlushKeys();
         note(seen, keyState());
         note(seen, ReadKey());
       },
       {{0, '-'}, {Ms(100), 'a'}}},
      {"an attack and then the round: keys typed in the attack are flushed, the next is read",
       Script{}.Wait(500).Key(pc::HostKey::B).Wait(1000).Key(pc::HostKey::C),
       [&](std::vector<Seen>& seen) {
         Delay(1000);
         Draw();
         FlushKeys();  // the attack's own flush
         FlushKeys();  // the round's
         note(seen, keyState());
         // B came at 500 ms, during the delay, and was flushed. A scripted key takes a pace of 20
         // ms, so C comes at 500 + 20 + 1000 = 1520 ms.
         note(seen, ReadKey());
       },
       {{Ms(1000), '-'}, {Ms(1520), 'c'}}},
      {"an attack as the last key: the game goes on to its own waits",
       Script{}.Key(pc::HostKey::W),
       [&](std::vector<Seen>& seen) {
         note(seen, ReadKey());
         Delay(1000);
         FlushKeys();
         FlushKeys();
         note(seen, keyState());
         Delay(60000);
         note(seen, keyState());
         // No input is left, so the run stops inside this call. The flushes and the long delay
         // before it must not stop it, though the script is already spent there.
         ReadKey();
       },
       {{0, 'w'}, {Ms(1000), '-'}, {Ms(61000), '-'}},
       pc::StopRun::Why::InputSpent},
      {"a KeyPressed spin waits for the key and leaves it",
       Script{}.Wait(300).Key(pc::HostKey::A),
       [&](std::vector<Seen>& seen) {
         while (!KeyPressed()) {
         }
         note(seen, keyState());
         note(seen, ReadKey());
       },
       {{Ms(300), '+'}, {Ms(300), 'a'}}},
      {"a look right after a wait is a new run: it does not wait again",
       Script{}.Wait(100).Key(pc::HostKey::A).Wait(100).Key(pc::HostKey::B),
       [&](std::vector<Seen>& seen) {
         while (!KeyPressed()) {
         }
         // A is still unread at 100 ms. If this poll carried on the wait before it, the clock
         // could move on towards B at 220 ms.
         KeyPressed();
         note(seen, keyState());
       },
       {{Ms(100), '+'}}},
      {"KeyPressed then the mouse status: no time, no input",
       Script{}.Wait(100).Key(pc::HostKey::A),
       [&](std::vector<Seen>& seen) {
         KeyPressed();
         MouseX();
         KeyPressed();
         note(seen, keyState());
         note(seen, ReadKey());
       },
       {{0, '-'}, {Ms(100), 'a'}}},
      {"a retrace spin ends at the retrace, with no input",
       Script{}.Wait(500).Key(pc::HostKey::A),
       [&](std::vector<Seen>& seen) {
         while ((PortB(DisplayStatusPort) & 1) != 0) {
         }
         // The display is on at time 0, so the first loop falls through and this one carries the
         // clock to the blanking, about 25.4 microseconds in.
         while ((PortB(DisplayStatusPort) & 1) == 0) {
         }
         note(seen, keyState());
       },
       {{firstBlanking, '-'}}},
      {"a tick spin ends at the next tick, with no input",
       Script{}.Wait(500).Key(pc::HostKey::A),
       [&](std::vector<Seen>& seen) {
         Word target = static_cast<Word>(MemW(BiosDataSeg, BiosTickCount) + 1);
         while (MemW(BiosDataSeg, BiosTickCount) < target) {
         }
         note(seen, keyState());
       },
       {{firstTick, '-'}}},
      {"the editor's loop: the mouse, then the keyboard",
       Script{}.Wait(100).MouseXY(80, 40).Wait(100).Key(pc::HostKey::A),
       [&](std::vector<Seen>& seen) {
         Word x = MouseX();
         for (;;) {
           if (MouseX() != x) {
             // Takes over the new position; with the old x kept, the test above would hold on each
             // later pass and note 'm' again.
             x = MouseX();
             note(seen, 'm');
           }
           if (KeyPressed()) {
             note(seen, ReadKey());
             break;
           }
         }
       },
       {{Ms(100), 'm'}, {Ms(220), 'a'}}},
      {"a loop of Delay(0) and KeyPressed waits as the spin it is",
       Script{}.Wait(100).Key(pc::HostKey::A),
       [&](std::vector<Seen>& seen) {
         do {
           // Asks for no time, so the clock gets to 100 ms only if the polls around it are taken
           // as a wait.
           Delay(0);
         } while (!KeyPressed());
         note(seen, ReadKey());
       },
       {{Ms(100), 'a'}}},
      {"a loop that works between its polls still sees time pass",
       Script{}.Wait(100).Key(pc::HostKey::A),
       [&](std::vector<Seen>& seen) {
         while (!KeyPressed()) Draw();
         // Reached only if the clock moves although a store separates the polls; otherwise the
         // loop above would not end.
         note(seen, ReadKey());
       },
       {{Ms(100), 'a'}}},
  };
  for (const Pattern& p : patterns) {
    // A new host for each pattern starts the clock at 0 and the script at its first event.
    HeadlessHost host(p.script);
    std::vector<Seen> seen;
    // Returns also when the run is stopped inside the body, so what was noted up to then is still
    // compared.
    pc::RunResult result = pc::RunBody(host, [&] { p.body(seen); });
    EXPECT_EQ(seen, p.expected) << p.name;
    EXPECT_EQ(result.why, p.end) << p.name;
  }
}

}  // namespace
