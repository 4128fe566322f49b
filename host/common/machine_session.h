// A session around a real-clock host's run: a record of its input, a match
// with a second machine, or both. While one is open the host's machine clock
// is the session's: machine time that moves only inside waits and only
// where the session lets it, so the run is a function of which input came at
// which machine moment, as on the headless host (host/session has the
// sessions; this is what host/common's clock and key queue see of them).
//
// The key queue hands local input to the session instead of the keyboard
// buffer; the session delivers it (and a peer's) at the moments it chooses.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/common/machine_input.h"
#include "platform/host.h"
#include "platform/run.h"

namespace pc::common {

class MachineClock;

class MachineSession {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~MachineSession() = default;

  // The real moment machine time 0 is at (two machines of a match agree on
  // it, so that their clocks run side by side).
  virtual Clock::time_point Origin() const = 0;
  // A match runs at one speed on both machines: the clock's own speed
  // changes do nothing; a speed asked for goes to AskSpeed. The speed the
  // two agreed on at the start (PCHOST_SPEED or the page's setting of
  // either), 1x unless they asked for another.
  virtual bool FixedSpeed() const = 0;
  virtual double FixedFactor() const { return 1; }
  // A speed a person asked for while the speed is fixed: the session
  // proposes it to the other machine and both put it in force at one step
  // (through the clock UseClock handed over); false when it does not take it.
  virtual bool AskSpeed(double factor) {
    (void)factor;
    return false;
  }
  // The host's clock while it lives (nullptr after), for a speed agreed to
  // come into force at its step.
  virtual void UseClock(MachineClock* clock) { (void)clock; }

  // Machine time by the real clock at the host's speed (its MachineClock
  // gives it while it lives).
  virtual void UseWall(std::function<Nanos()> wall) = 0;
  // The real clock's machine time, never behind Now(): what typed keys are
  // stamped with on their way in.
  virtual Nanos Wall() const = 0;
  // Machine time; it changes only inside a wait.
  virtual Nanos Now() const = 0;
  // The moment typed keys fall due by: machine time, or the real clock's
  // where the session schedules keys from it (a match, whose machine time
  // stands still while it rests).
  virtual Nanos KeysDue() const { return Now(); }
  // A wait of the program until machine time `until`, `forInput` for a wait
  // for input. EndWait completes a wait for input with an end of its own
  // that the host left early, so that the program always sees it end at
  // the same moment.
  virtual void BeginWait(Nanos until, bool forInput) = 0;
  virtual void EndWait() = 0;
  // The clock reads `wall` (machine time by the real clock): time moves on
  // towards it within the wait, and what is due on the way is delivered.
  // True when input went in (the wait then ends where it stands).
  virtual bool Advance(Nanos wall) = 0;
  // Input of this machine's keyboard or mouse, now (`pasted`: a key of a
  // paste, which goes in when the keyboard buffer has room).
  virtual bool Local(const MachineInput& input, bool pasted = false) = 0;
  // How many keys of a paste it takes now, the keyboard buffer having
  // `bufferRoom`: in a match they are on their way to a later step, and no
  // more than the buffer holds go at once.
  virtual std::size_t PasteRoom(std::size_t bufferRoom) const { return bufferRoom; }
  // The next machine moment the host should wake at (NoDeadline: none), by
  // the real clock's machine time. A host asks before each sleep: the input
  // it hands over after one sleep and before the next is one wait's, and a
  // match gives it a wait of its own on both machines, as it has alone (a
  // click's press and release that came in one read of a terminal are two
  // hand-overs, and two waits, alone and in a match).
  virtual Nanos NextDue() const = 0;
  // A descriptor the host sleeps on beside its own input in this wait,
  // readable when the session has news from outside (the other machine of
  // a match); -1 for none. A host that asks for it at each wait is woken by
  // it, and a match at rest wakes it about once a second; one that never
  // asks is woken by NextDue for each step of a match (100 times a second).
  // A page's channel needs no descriptor: its bytes end the page's sleep.
  virtual int WakeDescriptor() { return -1; }
  // A line for the host to show (the match's delay and round trip, why the
  // match ended), with a number that changes when it does.
  virtual std::string Note(unsigned& version) const = 0;
  // The run ended at machine time `now`.
  virtual void Finish(Nanos now, StopRun::Why why) = 0;
  // Lines to say after the run (the record kept, how a match ended).
  virtual std::vector<std::string> Report() const { return {}; }
};

// The session's note when it changed since `seen` (which it updates), for
// a host to show: its window title or a note over the screen.
bool NewSessionNote(unsigned& seen, std::string& text);
// How long a host shows it where it covers the screen.
constexpr Nanos SessionNoteTime = 8 * NanosPerSecond;

// The session of this process's run, if any (set before the host opens).
MachineSession* ActiveSession();
void SetActiveSession(std::unique_ptr<MachineSession> session);
std::unique_ptr<MachineSession> TakeActiveSession();

}  // namespace pc::common
