// How fast the machine clock of a host on the real clock runs, and the key
// that changes it: one home for every such host (window, terminal, browser).
//
// The clock runs at a factor of real time (1x, 8x, 64x), or at "no waiting":
// time waits end at once, the clock jumping to their end as the headless
// host's does, and between them it follows real time. Waits for input are
// never hurried: a program waiting for a key waits for a person at any speed.
//
// Usage in a host:
//   common::MachineClock clock_{common::SpeedFromEnvironment()};
//   Nanos Now() override { return clock_.Now(); }
//   // a wait on the clock until `until`:
//   if (!clock_.EndWait(until)) SleepUntil(clock_.RealTimeOf(until));
//   // the speed key (host_shell.h) asks for the next:
//   clock_.Ask(common::NextSpeed(clock_.speed()));
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/common/machine_session.h"
#include "platform/host.h"
#include "platform/host_keys.h"

namespace pc::common {

struct Speed {
  double factor = 1;       // machine seconds a real second
  bool noWaiting = false;  // time waits end at once; the clock follows real time between them
  bool operator==(const Speed&) const = default;

  // "1x", "8x", "64x", "2.5x", "no waiting".
  std::string Label() const;
  // The speaker is heard up to 8x (its tones shortened with the clock);
  // above that it is silent.
  bool Audible() const { return !noWaiting && factor <= 8; }
};

constexpr Speed NormalSpeed{};
constexpr Speed NoWaiting{1, true};

// The speeds the speed key steps through: 1x, 8x, 64x, no waiting, and back
// to 1x. From a speed between the steps it goes to the next step above.
Speed NextSpeed(const Speed& speed);

// PCHOST_SPEED's values: a factor above 0 ("8", "0.5") or "max" (no
// waiting). nullopt for anything else.
std::optional<Speed> ParseSpeed(std::string_view text);
// The start speed: PCHOST_SPEED, or 1x when it is unset (the launcher has
// refused a value ParseSpeed cannot read, host/host_settings.h).
Speed SpeedFromEnvironment();

// The speed key: F12 with no modifier steps the speed; Shift+F12 goes back to
// 1x. No program of the suite reads F12 (the PC's basic keyboard read never
// returns it), and every terminal sends it.
enum class SpeedKey : std::uint8_t { None, Step, Normal };
SpeedKey SpeedKeyFor(HostKey key, Mods mods);

class MachineClock {
 public:
  using Clock = std::chrono::steady_clock;

  // While a session is open (common::ActiveSession) the clock is the
  // session's: its origin, machine time that moves only inside waits (see
  // Waiting), and in a match a fixed speed.
  explicit MachineClock(Speed speed = NormalSpeed, Clock::time_point origin = Clock::now());
  ~MachineClock();
  MachineClock(const MachineClock&) = delete;
  MachineClock& operator=(const MachineClock&) = delete;

  // Machine time now: monotonic, continuous across speed changes.
  Nanos Now() const { return session_ != nullptr ? session_->Now() : Wall(); }
  // Machine time by the real clock, session or not.
  Nanos Wall() const { return At(Clock::now()); }
  Nanos At(Clock::time_point real) const;
  // The real moment the clock reaches machine time `machine` at the present
  // speed (a moment in the past when it has; NoDeadline never comes).
  Clock::time_point RealTimeOf(Nanos machine) const;
  // Real time since the clock started: what the hosts blink and pace their
  // frames by, so that a fast clock does not flicker.
  Nanos RealElapsed() const;
  // The real time since the start of machine time `machine`'s moment, for
  // what plays on the real clock (the speaker's sound).
  Nanos RealNanosOf(Nanos machine) const;
  Clock::time_point Origin() const { return origin_; }

  const Speed& speed() const { return speed_; }
  // The speed last asked for while it is on its way (a match puts it in
  // force a few steps later), else the speed in force: the speed key steps
  // on from it, so two quick presses go two steps.
  const Speed& SpeedAsked() const { return asking_ ? asked_ : speed_; }
  // What became of a speed asked for: in force now, on its way (a match
  // puts it in force at a step both machines agree; speed() then says so),
  // or not taken (a match that keeps its speed).
  enum class Answer : std::uint8_t { InForce, Later, Kept };
  // A speed a person asks for (the host shell's speed key, a page's menu):
  // the one way the speed changes while a program runs.
  Answer Ask(const Speed& speed, Clock::time_point now = Clock::now());
  // Changes the speed from the real moment `now` on; machine time goes on
  // from where it stood.
  void SetSpeed(const Speed& speed, Clock::time_point now = Clock::now());
  // A match's speed agreed by both machines, in force from machine time
  // `machine` on: the clock reaches `machine` at the real moment the old
  // speed gives it, on both machines alike, and runs at the new one after.
  void SetSpeedAt(const Speed& speed, Nanos machine);
  // The clock reads machine time `machine` at the real moment `real` and
  // runs at `speed` from there (a watcher of a match, following it).
  void SetSpeedFrom(const Speed& speed, Nanos machine, Clock::time_point real);

  // A wait on the clock that ends at machine time `until`. At no waiting the
  // clock jumps there and the wait is over: true. Otherwise false, and the
  // host sleeps until RealTimeOf(until).
  bool EndWait(Nanos until, Clock::time_point now = Clock::now());

  // A host's Idle holds one for the length of the wait: with a session open
  // the session's time moves only while it lives.
  class Waiting {
   public:
    Waiting(MachineSession* session, const IdleRequest& request);
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    MachineSession* session_;
  };
  Waiting Wait(const IdleRequest& request) { return Waiting(session_, request); }

 private:
  MachineSession* session_ = nullptr;
  Clock::time_point origin_;
  Speed speed_;
  Speed asked_;
  bool asking_ = false;
  // Machine time `base_` was at the real moment `baseReal_`.
  Nanos base_ = 0;
  Clock::time_point baseReal_;
};

}  // namespace pc::common
