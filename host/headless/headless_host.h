// The headless host: a virtual clock that moves only through waits, input
// from a script, and snapshots. Hours of program time run in milliseconds.
//
// When the program waits for input and the next event lies ahead, the clock
// jumps to it; when no events are left and the program waits for input, the
// run ends (StopRun::Why::InputSpent), so a script can stop a program in any
// state and the caller can look at the machine afterwards. Events are handed
// over only at the program's waits (the machine's rule, platform/machine.h):
// never between the polls of a finite run.
#pragma once
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/run_events.h"
#include "host/headless/script.h"
#include "platform/host.h"

namespace pc::headless {

struct SpeakerChange {
  Nanos at = 0;
  unsigned hz = 0;       // as the program asked; 0 = off
  unsigned divisor = 0;  // PC timer divisor; 0 = off
};

struct Options {
  Nanos timeLimit = 24ull * 3600 * NanosPerSecond;  // the run ends there
  // Follow the real clock instead of jumping: waits sleep until their moment.
  // Events still come from the script; for watching a run or measuring what
  // a waiting program costs.
  bool realTime = false;
  // A wait for input ends at its own end even when the next event lies
  // beyond it, as on a real-clock host: a record's replay gives its run
  // again moment for moment.
  bool replay = false;
  // A stop signal (SIGINT, SIGTERM or SIGHUP) caught outside: its number, 0
  // while none. The run ends at its next wait, or while it waits on a pipe,
  // as StopRun::Why::Signal, as on the hosts of a terminal or a window.
  const volatile std::sig_atomic_t* stopSignal = nullptr;
};

// Told of every move of the clock (before it moves) and every change of the
// speaker: what a film of the run follows.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void ClockMoves(Nanos from, Nanos to) = 0;
  virtual void SpeakerChanged(Nanos at, unsigned divisor) = 0;
};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(Script script = {}, Options options = {});
  // Events from a source (RunEvents), taken as the run reaches them.
  HeadlessHost(std::unique_ptr<EventSource> events, Options options);

  Nanos Now() override;
  void Idle(const IdleRequest& request) override;
  void SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) override;
  void Bell() override { ++bells_; }
  void WaitReadable(int fd) override;

  void SetObserver(RunObserver* observer) { observer_ = observer; }

  const std::vector<SpeakerChange>& SpeakerLog() const { return speaker_; }
  unsigned Bells() const { return bells_; }
  // Snapshot files that failed to write, with the reason.
  const std::vector<std::string>& SnapErrors() const { return snapErrors_; }

 private:
  std::unique_ptr<EventSource> events_;
  Options options_;
  Nanos now_ = 0;
  std::vector<SpeakerChange> speaker_;
  unsigned bells_ = 0;
  std::vector<std::string> snapErrors_;
  RunObserver* observer_ = nullptr;

  Nanos start_ = 0;  // real clock at construction, in real-time mode

  bool RunDueEvents();
  void AdvanceTo(Nanos when);
  void MoveClock(Nanos to);
  void CheckTimeLimit();
  void CheckStopSignal() const;
};

}  // namespace pc::headless
