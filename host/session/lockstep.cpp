#include "host/session/lockstep.h"

#include <algorithm>

namespace pc::session {

Lockstep::Lockstep(bool offered, unsigned delaySteps) : offered_(offered), delay_(std::max(1u, delaySteps)) {}

void Lockstep::Schedule(std::uint64_t now, const common::MachineInput& input, bool pasted, bool first) {
  std::uint64_t step = std::max(now + delay_, closed_ + 1);
  protocol::StepInput s{step, input, pasted, first, true};
  mine_[step].push_back(s);
  unsent_.push_back(s);
  if (pasted) ++pastedAhead_;
}

void Lockstep::ScheduleSpeed(std::uint64_t now, std::uint32_t speedMilli) {
  std::uint64_t step = std::max(now + delay_, closed_ + 1);
  protocol::StepInput s{step, {}, false, false, true, speedMilli};
  mine_[step].push_back(s);
  unsent_.push_back(s);
}

std::optional<protocol::Keys> Lockstep::Close(std::uint64_t now) {
  std::uint64_t through = now + delay_;
  // What was scheduled beyond the new end waits for a later message.
  if (through <= closed_) return std::nullopt;
  protocol::Keys keys;
  keys.through = through;
  keys.at = now;
  // Stable, so inputs keep the order they were scheduled in, both in the message and among those
  // held back.
  auto beyond = std::stable_partition(unsent_.begin(), unsent_.end(),
                                      [&](const protocol::StepInput& s) { return s.step <= through; });
  keys.inputs.assign(unsent_.begin(), beyond);
  unsent_.erase(unsent_.begin(), beyond);
  closed_ = through;
  return keys;
}

bool Lockstep::Receive(const protocol::Keys& keys, std::uint64_t furthest, std::string& why) {
  if (keys.through < peerClosed_) {
    why = "the other machine went back on a step";
    return false;
  }
  if (keys.through > furthest) {
    why = "the other machine sent input for steps too far ahead (" + std::to_string(keys.through - furthest) +
          " steps beyond what a match allows)";
    return false;
  }
  if (held_ + keys.inputs.size() > MaxHeld) {
    why = "the other machine sent more input than a match holds (over " + std::to_string(MaxHeld) +
          " waiting to go in)";
    return false;
  }
  for (const protocol::StepInput& s : keys.inputs) {
    if (s.step <= peerClosed_ || s.step > keys.through) {
      why = "the other machine sent input for a step it had closed";
      return false;
    }
  }
  for (const protocol::StepInput& s : keys.inputs) theirs_[s.step].push_back(s);
  held_ += keys.inputs.size();
  peerClosed_ = keys.through;
  return true;
}

std::uint64_t Lockstep::FirstPending() const {
  std::uint64_t first = NoStep;
  if (!mine_.empty()) first = mine_.begin()->first;
  if (!theirs_.empty()) first = std::min(first, theirs_.begin()->first);
  return first;
}

// The other side's leaving lifts only its half of the condition; this machine must still close the
// step itself.
bool Lockstep::Have(std::uint64_t step) const { return step <= closed_ && (peerGone_ || step <= peerClosed_); }

std::vector<protocol::StepInput> Lockstep::Take(std::uint64_t step) {
  std::vector<protocol::StepInput> out;
  auto take = [&](std::map<std::uint64_t, std::vector<protocol::StepInput>>& from) {
    auto it = from.find(step);
    if (it == from.end()) return;
    // Each machine's input of the step begins a wait of its own.
    auto input = std::find_if(it->second.begin(), it->second.end(), [](const auto& s) { return s.speedMilli == 0; });
    if (input != it->second.end()) input->first = true;
    for (const protocol::StepInput& s : it->second) {
      if (&from == &mine_ && s.pasted) --pastedAhead_;
      if (&from == &theirs_) --held_;
      out.push_back(s);
    }
    from.erase(it);
  };
  if (offered_) {
    take(mine_);
    take(theirs_);
  } else {
    take(theirs_);
    take(mine_);
  }
  return out;
}

}  // namespace pc::session
