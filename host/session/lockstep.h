// The schedule of a match: machine time in steps, each machine's input
// scheduled a few steps ahead of where it is (the delay), and a step's
// input handed over only when both machines have said all of theirs for it,
// this machine's first for the side that offered the match and the other's
// first for the side that joined, so that both hand it over in one order.
//
// A side "closes" every step up to where it stands plus the delay: it will
// schedule nothing more there, and says so in a Keys message. The delay may
// change; a step once closed stays closed, so input never lands in the past.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/common/machine_input.h"
#include "host/session/protocol.h"

namespace pc::session {

class Lockstep {
 public:
  // `offered`: this machine offered the match (its input goes first).
  Lockstep(bool offered, unsigned delaySteps);

  unsigned Delay() const { return delay_; }
  void SetDelay(unsigned steps) { delay_ = steps < 1 ? 1 : steps; }

  // This machine's input while it stands in step `now` (`pasted`: a key of
  // a paste; `first`: the first of a wait's, protocol::StepInput).
  void Schedule(std::uint64_t now, const common::MachineInput& input, bool pasted = false, bool first = true);
  // A speed this machine's player asked for while it stands in step `now`
  // (protocol::StepInput::speedMilli), scheduled as input is.
  void ScheduleSpeed(std::uint64_t now, std::uint32_t speedMilli);
  // Closes the steps up to `now` plus the delay; the message saying so and
  // the input of those steps, when that closed any.
  std::optional<protocol::Keys> Close(std::uint64_t now);
  // The most of the other machine's input held at once (scheduled, not yet
  // taken): a person types and moves the mouse far slower, and a paste goes
  // a keyboard buffer at a time.
  static constexpr std::size_t MaxHeld = 4096;
  // The other machine's message. False (with why) when it breaks the rules:
  // a step it had closed already, input outside the steps it closes, steps
  // closed beyond `furthest` (where this machine stands, and the most the
  // delay and the two clocks' difference can put the other ahead), or more
  // input held than MaxHeld. What it breaks them with is not kept.
  bool Receive(const protocol::Keys& keys, std::uint64_t furthest, std::string& why);
  // The other machine says no more: its steps count as closed and empty.
  void PeerGone() { peerGone_ = true; }

  // Both machines have closed `step`.
  bool Have(std::uint64_t step) const;
  // The input of `step` in the fixed order, taken out of the schedule; each
  // machine's part begins a wait of its own.
  std::vector<protocol::StepInput> Take(std::uint64_t step);
  // Keys of this machine's pastes scheduled and not yet taken.
  std::size_t PastedAhead() const { return pastedAhead_; }
  // The other machine's input held (received, not yet taken).
  std::size_t Held() const { return held_; }
  // Input scheduled and not yet taken.
  bool Pending() const { return !mine_.empty() || !theirs_.empty(); }
  // The first step with input scheduled (NoStep: none).
  static constexpr std::uint64_t NoStep = ~std::uint64_t{0};
  std::uint64_t FirstPending() const;

  std::uint64_t ClosedHere() const { return closed_; }
  std::uint64_t ClosedThere() const { return peerClosed_; }

 private:
  bool offered_;
  unsigned delay_;
  // Step 0 is closed and empty on both from the start.
  std::uint64_t closed_ = 0;
  std::uint64_t peerClosed_ = 0;
  bool peerGone_ = false;
  std::size_t pastedAhead_ = 0;
  std::size_t held_ = 0;  // the other machine's input in theirs_
  std::vector<protocol::StepInput> unsent_;
  std::map<std::uint64_t, std::vector<protocol::StepInput>> mine_, theirs_;
};

}  // namespace pc::session
