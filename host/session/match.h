// What a session sees of a match with a second machine (lockstep.h has the
// schedule, match_link.h the match over a transport): input of this machine
// scheduled a few steps ahead and sent, the other machine's received, and
// both handed over step by step in a fixed order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/machine_input.h"
#include "host/session/protocol.h"
#include "platform/host.h"

namespace pc::session {

class Match {
 public:
  virtual ~Match() = default;
  // The length of a step of machine time.
  virtual Nanos StepLength() const = 0;
  // False once the network part is over (the peer left, the link broke, the
  // machines went apart): the session goes on with the local keyboard.
  virtual bool Playing() const = 0;
  // Steps still go by: playing, or input scheduled before the end is still
  // to go in.
  virtual bool Stepping() const = 0;
  // Input of this machine, typed at machine time `now` by the real clock.
  // `pasted`: a key of a paste; `first`: the first of what one wait took
  // in (protocol::StepInput).
  virtual void Schedule(Nanos now, const common::MachineInput& input, bool pasted, bool first) = 0;
  // A speed this machine's player asked for at machine time `now` by the
  // real clock (protocol::StepInput::speedMilli); both machines take it
  // with a step's input and put it in force there.
  virtual void ScheduleSpeed(Nanos now, std::uint32_t speedMilli) = 0;
  // The speed in force from machine time `at` (a step both took it at);
  // `mine`: this machine's player asked for it.
  virtual void SpeedAt(std::uint32_t speedMilli, Nanos at, bool mine) = 0;
  // The speed in force: machine seconds a real second.
  virtual double Factor() const = 0;
  // Sends and receives what is due at machine time `now`.
  virtual void Pump(Nanos now) = 0;
  // The program waits for input with no end of its own (`endless`), or not.
  // While it does, no input of either machine is scheduled and none came
  // for a moment (keys a typist types a little apart go in on time), the
  // match rests: no step needs passing, neither machine closes any, and
  // neither host wakes for them; the first input scheduled ends the rest on
  // both.
  virtual void SetEndlessWait(bool endless) = 0;
  virtual bool Resting() const = 0;
  // The next machine moment the match must be pumped at while it rests (its
  // next ping), and a descriptor readable when the other machine said
  // something (-1: none, so the host is woken each step instead).
  virtual Nanos NextDue() const = 0;
  virtual int Descriptor() const = 0;
  // The other machine's messages end the host's own sleep (a page's
  // channel: its bytes come as the page's events), with no descriptor.
  virtual bool WakesHost() const { return false; }
  // Whether the input of `step` is known from both machines (always while
  // not playing); WaitFor blocks until it is or the match ends.
  virtual bool Have(std::uint64_t step) = 0;
  virtual void WaitFor(std::uint64_t step) = 0;
  // The first step with input of either machine scheduled, none: ~0.
  virtual std::uint64_t FirstScheduled() const = 0;
  // The input of `step`, both machines', in the fixed order.
  virtual std::vector<protocol::StepInput> Take(std::uint64_t step) = 0;
  // Keys of this machine's pastes scheduled and not yet taken.
  virtual std::size_t PastedAhead() const = 0;
  // The digest of the machine's state at the start of `step`, to compare.
  virtual void Digest(std::uint64_t step, std::uint64_t digest) = 0;
  // How often Digest is wanted, in steps.
  virtual std::uint64_t DigestEvery() const = 0;
  // What the host shows (delay and round trip, or why the match ended).
  virtual std::string Note(unsigned& version) const = 0;
  // Said after the run.
  virtual std::vector<std::string> Report() const = 0;
  // The machine has passed machine time `through`, everything before it in
  // the record (for whoever follows the match).
  virtual void Progress(Nanos through) { (void)through; }
  // The run ended here: the program by itself (`byItself`, as it does on
  // the other machine at the same step) or from outside (the player left);
  // `said` is how the report says it ("you left", "you ended gyfedit").
  virtual void Finish(bool byItself, const std::string& said) = 0;
};

}  // namespace pc::session
