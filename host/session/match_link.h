// A match over a Transport (common to TCP and the page's data channel):
// the lockstep's Keys sent and received, the delay chosen by the side that
// offered from the measured round trip (the same for both, adapted as it
// changes), the state digests compared, and every way the link can fail
// ending the match with a message that says which, the local program going
// on with the local keyboard.
#pragma once
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/common/machine_speed.h"
#include "host/session/door.h"
#include "host/session/lockstep.h"
#include "host/session/match.h"
#include "host/session/protocol.h"
#include "host/session/transport.h"
#include "host/session/watchers.h"

namespace pc::session {

constexpr Nanos MatchStep = 10 * NanosPerMilli;
// No message from the other machine for this long: the link is lost (each
// side pings four times a second).
constexpr Nanos SilenceLimit = 5 * NanosPerSecond;

// The delay for a round trip at a speed of `factor`: half of it in whole
// steps of machine time, and one step; a second of real time at most.
unsigned DelayFor(Nanos roundTrip, double factor = 1, Nanos step = MatchStep);
// The most a delay is, in steps, at a speed of `factor`: a second of real time.
unsigned MaxDelayAt(double factor);
// A speed as a match runs it (protocol::StepInput::speedMilli): "no waiting"
// and anything above 64x at 64x, the fastest a match runs.
std::uint32_t MatchSpeedMilli(const common::Speed& speed);

struct MatchStats {
  Nanos roundTrip = 0;        // the latest measured
  unsigned delaySteps = 0;
  Nanos longestStall = 0;     // the longest real time the machine waited for the other's input
  Nanos startStall = 0;       // the same in the first second, while the other machine's host opens
  Nanos latest = 0;           // the latest the other machine's steps came (its Keys' lateness), real time
  Nanos longestLate = 0;      // the same beyond what a delay covers (a stall of the link or of the other machine)
  Nanos startLatest = 0;      // the same in the first second, which the delay does not follow
  std::uint64_t bytesSent = 0, bytesReceived = 0;
  std::uint64_t digestsCompared = 0;
};

class MatchLink final : public Match {
 public:
  using Clock = std::chrono::steady_clock;
  // `offered`: this side offered the match (and chooses the delay). The
  // greeting is over (`decoder` read it, and goes on); machine time 0 is at
  // `origin` on both machines.
  // `start` is the offering side's Start: the first delay and the speed.
  MatchLink(std::unique_ptr<Transport> transport, protocol::Decoder decoder, bool offered,
            const protocol::Start& start, Clock::time_point origin, std::string records = {}, Nanos roundTrip = 0);
  ~MatchLink() override;

  Nanos StepLength() const override { return MatchStep; }
  bool Playing() const override { return playing_; }
  bool Stepping() const override { return playing_ || lockstep_.Pending(); }
  void Schedule(Nanos now, const common::MachineInput& input, bool pasted, bool first) override;
  void ScheduleSpeed(Nanos now, std::uint32_t speedMilli) override;
  void SpeedAt(std::uint32_t speedMilli, Nanos at, bool mine) override;
  double Factor() const override { return factor_; }
  void Pump(Nanos now) override;
  void SetEndlessWait(bool endless) override { endless_ = endless; }
  bool Resting() const override;
  Nanos NextDue() const override;
  int Descriptor() const override;
  bool WakesHost() const override { return playing_ && transport_->WakesHost(); }
  bool Have(std::uint64_t step) override { return lockstep_.Have(step); }
  void WaitFor(std::uint64_t step) override;
  std::uint64_t FirstScheduled() const override { return lockstep_.FirstPending(); }
  std::vector<protocol::StepInput> Take(std::uint64_t step) override { return lockstep_.Take(step); }
  std::size_t PastedAhead() const override { return lockstep_.PastedAhead(); }
  void Digest(std::uint64_t step, std::uint64_t digest) override;
  std::uint64_t DigestEvery() const override { return NanosPerSecond / MatchStep; }
  std::string Note(unsigned& version) const override;
  std::vector<std::string> Report() const override;
  void Finish(bool byItself, const std::string& said) override;

  // The offering side's door, answered as the match goes on; the watchers
  // it lets in get the record written to `recordFile`.
  void SetDoor(std::unique_ptr<Door> door) { door_ = std::move(door); }
  void SetRecordFile(std::string recordFile) { recordFile_ = std::move(recordFile); }
  void Progress(Nanos through) override;

  const MatchStats& Stats() const { return stats_; }
  // The other machine's input held, waiting for its step.
  std::size_t PeerHeld() const { return lockstep_.Held(); }
  // Why the match ended (empty while it goes on).
  const std::string& Ended() const { return ended_; }

 private:
  std::unique_ptr<Transport> transport_;
  std::unique_ptr<Door> door_;
  std::unique_ptr<Watchers> watchers_;
  std::string recordFile_;
  std::uint32_t peerWatching_ = 0;  // the offering side's watchers, as it says
  std::size_t watchersSaid_ = 0;
  Nanos progress_ = 0;  // the machine has passed this, its record holding all before it
  bool offered_;
  Clock::time_point origin_;
  std::string records_;
  Lockstep lockstep_;
  protocol::Decoder decoder_;
  bool playing_ = true;
  bool endless_ = false;
  std::string ended_;
  Nanos now_ = 0;
  Nanos lastHeard_ = 0;
  Nanos nextPing_ = 0;
  std::deque<Nanos> roundTrips_;
  // How late the other machine's Keys came (real time), each second's
  // longest, for the last seconds: what the delay must cover.
  std::deque<Nanos> lateness_;
  Nanos latenessSecond_ = 0;
  Nanos lastInput_ = 0;     // real time of the last input of either machine
  unsigned peerWants_ = 0;  // the delay the joining side would want
  bool peerEnded_ = false;  // the other's program ended by itself
  // The link closes once this machine's program ends too (at that step):
  // only then does its end say how the program ended here.
  bool closeAtFinish_ = false;
  Nanos stalledFor_ = 0;    // how late the last Keys of a stall came
  std::map<std::uint64_t, std::uint64_t> myDigests_, theirDigests_;
  std::uint64_t comparedThrough_ = 0;
  MatchStats stats_;
  std::string note_;
  unsigned noteVersion_ = 0;
  double factor_ = 1, lastFactor_ = 1;
  std::string speedNote_;
  Nanos speedNoteUntil_ = 0;
  Nanos paceMachine_ = 0, paceReal_ = 0;  // machine time `paceMachine_` was at real `paceReal_`

  Nanos Real() const;
  // Machine time by the real clock at the speed in force (as the hosts'
  // clocks have it: both machines change speed at one step, which each
  // reaches at the real moment the old speed gave it).
  Nanos Wall() const;
  Nanos MachineAt(Nanos real) const;
  // Where this machine stands by the real clock: its steps are closed from
  // there, and the other's Keys are late by it.
  Nanos Standing() const { return std::max(now_, Wall()); }
  // The furthest step the other machine may have closed.
  std::uint64_t Furthest() const;
  unsigned MaxDelay() const { return MaxDelayAt(factor_); }
  std::uint32_t SpeedMilli() const;
  // Steps of machine time as real time.
  Nanos RealOfSteps(std::uint64_t steps) const;
  Nanos RestingClose() const;
  void Send(const protocol::Message& m);
  void Handle(const protocol::Message& m);
  void Compare(std::uint64_t step);
  void ChooseDelay();
  void NoteLateness(const protocol::Keys& keys);
  unsigned Wanted() const;
  void ShowDelay();
  void ShowSpeed(bool mine);
  // `brief`: a shorter why for the note, when the whole one does not fit.
  void End(const std::string& why, const protocol::Bye* tell, const std::string& brief = {});
  void ShowEnd(const std::string& why, const std::string& brief);
};

}  // namespace pc::session
