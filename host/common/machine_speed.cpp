/*
 * Turns real time into machine time along a straight line: base_ is the machine time at the real
 * moment baseReal_, and the speed's factor is the slope. At reads the line forwards and RealTimeOf
 * backwards, which gives a host the moment to sleep until. SetSpeed moves the anchor to the moment
 * of change before the new slope applies, so the reading goes on from where it stood. With a
 * session open, the clock takes its origin from the session and lends it Wall as a callback.
 */
#include "host/common/machine_speed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pc::common {
namespace {

constexpr std::array<double, 3> FactorSteps = {1, 8, 64};

// A moment before the anchor counts as 0, so At never reads below base_.
Nanos ToNanos(std::chrono::steady_clock::duration d) {
  return static_cast<Nanos>(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()));
}

}  // namespace

std::string Speed::Label() const {
  if (noWaiting) return "no waiting";
  char text[32];
  std::snprintf(text, sizeof text, "%gx", factor);
  return text;
}

Speed NextSpeed(const Speed& speed) {
  // NoWaiting carries factor 1, so the loop below would take it for 1x and answer 8x.
  if (speed.noWaiting) return NormalSpeed;
  for (double step : FactorSteps) {
    // Strictly above: 2.5 goes to 8, while 64 or more finds no step and falls through to no
    // waiting.
    if (step > speed.factor) return Speed{step, false};
  }
  return NoWaiting;
}

std::optional<Speed> ParseSpeed(std::string_view text) {
  if (text == "max") return NoWaiting;
  // strtod rather than from_chars: the browser build's C++ library has no
  // from_chars for floating point. A factor is plain digits and a point.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  double factor = std::strtod(copy.c_str(), &end);
  // "1.2.3" stops strtod at the second point, "." converts nothing, and a huge number becomes
  // infinity: all are refused. So is 0, by which RealTimeOf would divide.
  if (end != copy.c_str() + copy.size() || !std::isfinite(factor) || factor <= 0) return std::nullopt;
  return Speed{factor, false};
}

Speed SpeedFromEnvironment() {
  const char* text = std::getenv("PCHOST_SPEED");
  if (text == nullptr) return NormalSpeed;
  return ParseSpeed(text).value_or(NormalSpeed);
}

SpeedKey SpeedKeyFor(HostKey key, Mods mods) {
  if (key != HostKey::F12) return SpeedKey::None;
  Mods held = mods & (ModShift | ModCtrl | ModAlt);
  if (held == ModNone) return SpeedKey::Step;
  if (held == ModShift) return SpeedKey::Normal;
  return SpeedKey::None;
}

MachineClock::MachineClock(Speed speed, Clock::time_point origin)
    : session_(ActiveSession()), origin_(origin), speed_(speed), baseReal_(origin) {
  if (session_ == nullptr) return;
  origin_ = baseReal_ = session_->Origin();
  if (session_->FixedSpeed()) speed_ = Speed{session_->FixedFactor(), false};
  session_->UseWall([this] { return Wall(); });
  session_->UseClock(this);
}

// The callback holds this clock's address, so the session must drop it before the clock is gone.
MachineClock::~MachineClock() {
  if (session_ == nullptr) return;
  session_->UseWall(nullptr);
  session_->UseClock(nullptr);
}

MachineClock::Waiting::Waiting(MachineSession* session, const IdleRequest& request) : session_(session) {
  if (session_ != nullptr) session_->BeginWait(request.until, request.kind == IdleRequest::Kind::Input);
}

MachineClock::Waiting::~Waiting() {
  if (session_ != nullptr) session_->EndWait();
}

Nanos MachineClock::At(Clock::time_point real) const {
  Nanos since = ToNanos(real - baseReal_);
  // At 1x the sum stays in whole nanoseconds, with no rounding through a double.
  if (speed_.factor == 1) return base_ + since;
  return base_ + static_cast<Nanos>(std::llround(static_cast<double>(since) * speed_.factor));
}

MachineClock::Clock::time_point MachineClock::RealTimeOf(Nanos machine) const {
  if (machine == NoDeadline) return Clock::time_point::max();
  if (machine <= base_) return baseReal_;
  double real = static_cast<double>(machine - base_) / speed_.factor;
  // Rounded up so that a sleeper does not wake short of its moment: at 8x, 1001 machine ns is
  // 125.125 real ns; 126 reads back as 1008, but 125 would read 1000.
  return baseReal_ + std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(real)));
}

Nanos MachineClock::RealElapsed() const { return ToNanos(Clock::now() - origin_); }

Nanos MachineClock::RealNanosOf(Nanos machine) const {
  return machine == NoDeadline ? NoDeadline : ToNanos(RealTimeOf(machine) - origin_);
}

void MachineClock::SetSpeed(const Speed& speed, Clock::time_point now) {
  if (session_ != nullptr && session_->FixedSpeed()) return;
  // Must come first, as At still needs the old anchor and factor.
  base_ = At(now);
  baseReal_ = now;
  speed_ = speed;
}

MachineClock::Answer MachineClock::Ask(const Speed& speed, Clock::time_point now) {
  if (session_ != nullptr && session_->FixedSpeed()) {
    // A match paces both machines to one clock: "no waiting" there is the
    // step after the fastest, back to 1x.
    if (!session_->AskSpeed(speed.noWaiting ? 1 : speed.factor)) return Answer::Kept;
    asked_ = speed.noWaiting ? NormalSpeed : speed;
    asking_ = true;
    return Answer::Later;
  }
  SetSpeed(speed, now);
  return Answer::InForce;
}

void MachineClock::SetSpeedFrom(const Speed& speed, Nanos machine, Clock::time_point real) {
  base_ = machine;
  baseReal_ = real;
  speed_ = speed;
}

void MachineClock::SetSpeedAt(const Speed& speed, Nanos machine) {
  baseReal_ = RealTimeOf(machine);
  base_ = machine;
  speed_ = speed;
  // Another speed coming into force leaves the request pending, and SpeedAsked goes on giving
  // asked_.
  if (speed == asked_) asking_ = false;
}

bool MachineClock::EndWait(Nanos until, Clock::time_point now) {
  if (!speed_.noWaiting) return false;
  if (session_ != nullptr) {
    session_->Advance(until);
    // The real clock's machine time jumps with the session's, as below:
    // keys typed next are stamped from there, and come due as it runs on.
    base_ = std::max(At(now), session_->Now());
    baseReal_ = now;
    return true;
  }
  // The later of the two, so a wait whose end has already passed does not turn the clock back.
  base_ = std::max(At(now), until);
  baseReal_ = now;
  return true;
}

}  // namespace pc::common
