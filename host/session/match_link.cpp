#include "host/session/match_link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


namespace pc::session {
namespace {

constexpr Nanos PingEvery = 250 * NanosPerMilli;
// At rest a ping goes with each second's Keys; this is only in case.
constexpr Nanos RestingPingEvery = 2 * NanosPerSecond;
constexpr std::size_t RoundTripsKept = 8;   // two seconds of pings
constexpr std::size_t SecondsKept = 8;      // of the Keys' lateness
// A match rests only once no input came for this long: a typist's keys,
// a little apart, go in after the delay and no later (the first key after a
// rest waits for the other machine's answer, a round trip).
constexpr Nanos RestAfter = 2 * NanosPerSecond;
// How long the note keeps a new speed and who asked for it.
constexpr Nanos SpeedNoteTime = 4 * NanosPerSecond;
constexpr Nanos MaxDelayReal = NanosPerSecond;
// How far beyond where this machine stands the other may close steps: the
// longest delay, and a second for the two clocks' difference (the joining
// side's start is half a measured round trip) and a host late to read, at
// the faster of the speeds just before and now.
constexpr Nanos AheadReal = MaxDelayReal + NanosPerSecond;
// Digests of the other machine not yet compared with this one's: it is a
// second ahead at most, as its steps are.
constexpr std::size_t MaxDigestsAhead = 4;

std::string Ms(Nanos n) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f ms", static_cast<double>(n) / 1e6);
  return text;
}

std::string Seconds(Nanos n) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(n) / 1e9);
  return text;
}

// What the other side's Bye means here.
std::string Said(const protocol::Bye& bye) {
  using W = protocol::Bye::Why;
  switch (bye.why) {
    case W::Left: return "the other player left";
    case W::WentApart: return bye.text.empty() ? "the two machines went apart" : bye.text;
    case W::NotOurProtocol: return "the other machine could not read what this one sent";
    case W::WrongCode: return "the other machine says the code is wrong";
    case W::OtherProgram: return "the other machine runs another program or version";
    case W::Busy: return "the match there is under way with another player";
    case W::Ended: return "the program ended on the other machine";
    case W::Files: return "the other machine's folder cannot be shared";
  }
  return "the other machine ended the match";
}

// How this machine's end reads on a watcher's ("you ended gyfedit" is this
// player's word): the watcher's record comes from the offering side.
std::string AsWatcherHears(const std::string& said) {
  if (said.starts_with("you ")) return "the offering player " + said.substr(4);
  if (said.starts_with("the other player ")) return "the joining player " + said.substr(17);
  return said;
}

}  // namespace

unsigned MaxDelayAt(double factor) {
  return static_cast<unsigned>(std::ceil(static_cast<double>(MaxDelayReal) * factor / static_cast<double>(MatchStep)));
}

std::uint32_t MatchSpeedMilli(const common::Speed& speed) {
  if (speed.noWaiting) return protocol::MaxSpeedMilli;
  double milli = std::round(speed.factor * 1000);
  return static_cast<std::uint32_t>(std::clamp<double>(milli, protocol::MinSpeedMilli, protocol::MaxSpeedMilli));
}

unsigned DelayFor(Nanos roundTrip, double factor, Nanos step) {
  auto steps = static_cast<Nanos>(static_cast<double>(roundTrip / 2) * factor / static_cast<double>(step)) + 1;
  return static_cast<unsigned>(std::min<Nanos>(steps, MaxDelayAt(factor)));
}

MatchLink::MatchLink(std::unique_ptr<Transport> transport, protocol::Decoder decoder, bool offered,
                     const protocol::Start& start, Clock::time_point origin, std::string records, Nanos roundTrip)
    : transport_(std::move(transport)),
      offered_(offered),
      origin_(origin),
      records_(std::move(records)),
      lockstep_(offered, start.delaySteps),
      decoder_(std::move(decoder)),
      factor_(start.speedMilli / 1000.0),
      lastFactor_(factor_) {
  lastHeard_ = Real();
  stats_.roundTrip = roundTrip;
  stats_.delaySteps = lockstep_.Delay();
  if (start.speedBy != 0) {
    ShowSpeed((start.speedBy == 1) == offered_);
  } else {
    ShowDelay();
  }
}

MatchLink::~MatchLink() { Finish(false, "you left"); }

Nanos MatchLink::Real() const {
  auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin_).count();
  return d < 0 ? 0 : static_cast<Nanos>(d);
}

Nanos MatchLink::MachineAt(Nanos real) const {
  if (real <= paceReal_) return paceMachine_;
  return paceMachine_ + static_cast<Nanos>(std::llround(static_cast<double>(real - paceReal_) * factor_));
}

Nanos MatchLink::Wall() const { return MachineAt(Real()); }

Nanos MatchLink::RealOfSteps(std::uint64_t steps) const {
  return static_cast<Nanos>(static_cast<double>(steps * MatchStep) / factor_);
}

std::uint64_t MatchLink::Furthest() const {
  const double fastest = std::max(factor_, lastFactor_);
  return Standing() / MatchStep + static_cast<std::uint64_t>(std::ceil(static_cast<double>(AheadReal) * fastest / MatchStep));
}

void MatchLink::ScheduleSpeed(Nanos now, std::uint32_t speedMilli) {
  lockstep_.ScheduleSpeed(now / MatchStep, speedMilli);
}

// Both machines take the speed at one step and reach it at the real moment
// the old speed gave it (the hosts' clocks do the same): the delay, in
// steps of machine time, scales with it to stay the same real time.
void MatchLink::SpeedAt(std::uint32_t speedMilli, Nanos at, bool mine) {
  const double factor = speedMilli / 1000.0;
  paceReal_ = paceReal_ + static_cast<Nanos>(std::ceil(static_cast<double>(std::max(at, paceMachine_) - paceMachine_) / factor_));
  paceMachine_ = std::max(at, paceMachine_);
  lastFactor_ = factor_;
  const double scale = factor / factor_;
  factor_ = factor;
  lockstep_.SetDelay(std::min(static_cast<unsigned>(std::ceil(lockstep_.Delay() * scale)), MaxDelay()));
  stats_.delaySteps = lockstep_.Delay();
  peerWants_ = static_cast<unsigned>(std::ceil(peerWants_ * scale));
  ShowSpeed(mine);
}

void MatchLink::Send(const protocol::Message& m) {
  std::string bytes = protocol::Encode(m);
  stats_.bytesSent += bytes.size();
  transport_->Send(bytes);
}

void MatchLink::Schedule(Nanos now, const common::MachineInput& input, bool pasted, bool first) {
  lockstep_.Schedule(now / MatchStep, input, pasted, first);
  lastInput_ = Real();
}

bool MatchLink::Resting() const {
  return endless_ && playing_ && !lockstep_.Pending() && Real() - lastInput_ >= RestAfter;
}

int MatchLink::Descriptor() const {
  if (!playing_) return -1;
  return door_ ? door_->Descriptor() : transport_->Descriptor();
}

void MatchLink::Pump(Nanos now) {
  now_ = std::max(now_, now);
  if (playing_ && door_) {
    door_->Pump();
    for (WatcherLink& w : door_->TakeWatchers()) {
      if (!watchers_) watchers_ = std::make_unique<Watchers>(recordFile_);
      watchers_->Add(std::move(w));
      watchers_->Through(progress_, SpeedMilli());
    }
  }
  if (watchers_) {
    watchers_->Pump();
    if (watchers_->Count() != watchersSaid_) {
      watchersSaid_ = watchers_->Count();
      if (playing_) Send(protocol::Watching{static_cast<std::uint32_t>(watchersSaid_)});
      ShowDelay();
    }
  }
  if (playing_) {
    std::string bytes = transport_->Receive();
    Nanos real = Real();
    if (!bytes.empty()) {
      stats_.bytesReceived += bytes.size();
      lastHeard_ = real;
      decoder_.Feed(bytes);
    }
    while (playing_) {
      std::optional<protocol::Message> m = decoder_.Next();
      if (!m) break;
      Handle(*m);
    }
    std::string why;
    if (playing_ && decoder_.Failed()) {
      protocol::Bye bye{protocol::Bye::Why::NotOurProtocol, {}};
      End("the other machine sent " + decoder_.Error(), &bye, "the other machine broke the protocol");
    } else if (playing_ && transport_->Closed(why)) {
      End(why, nullptr, "the connection was lost");
    } else if (playing_ && real - lastHeard_ > SilenceLimit) {
      End("no word from the other machine for " + Seconds(SilenceLimit) + ": the connection is lost", nullptr,
          "no word from the other machine for " + Seconds(SilenceLimit));
    }
    // At rest the steps are closed once a second, through the next digest's
    // step: more Keys would wake the other host, and its answer this one,
    // for steps neither needs; these keep the digests coming.
    bool closing = !Resting() || Standing() >= RestingClose();
    if (playing_ && (real >= nextPing_ || (Resting() && closing))) {
      nextPing_ = real + (Resting() ? RestingPingEvery : PingEvery);
      Send(protocol::Ping{real / 1000, offered_ ? lockstep_.Delay() : Wanted()});
    }
    if (!closing) return;
  }
  if (std::optional<protocol::Keys> keys = lockstep_.Close(Standing() / MatchStep); keys && playing_) Send(*keys);
}

// When, at rest, the closed steps are to reach the next digest's step.
Nanos MatchLink::RestingClose() const {
  std::uint64_t every = DigestEvery();
  std::uint64_t through = (lockstep_.ClosedHere() / every + 1) * every;
  return (through - std::min<std::uint64_t>(through, lockstep_.Delay())) * MatchStep;
}

// At rest: the next ping or closing, or the next digest's step once both
// machines have closed it (the machine passes it then, to compare).
Nanos MatchLink::NextDue() const {
  Nanos due = std::min(MachineAt(nextPing_), RestingClose());
  std::uint64_t digest = (now_ / MatchStep / DigestEvery() + 1) * DigestEvery();
  if (lockstep_.Have(digest)) due = std::min(due, static_cast<Nanos>(digest) * MatchStep);
  return due;
}

void MatchLink::WaitFor(std::uint64_t step) {
  Clock::time_point start = Clock::now();
  // Waiting, the machine stands at the step it waits at.
  now_ = std::max(now_, step * MatchStep);
  while (playing_ && !lockstep_.Have(step)) {
    transport_->Wait(2 * NanosPerMilli);
    Pump(now_);
  }
  auto waited = static_cast<Nanos>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
  // In the first second the other machine's host may still be opening its
  // window or terminal: that wait is the start's, not the link's.
  Nanos& longest = step * MatchStep < NanosPerSecond ? stats_.startStall : stats_.longestStall;
  longest = std::max(longest, waited);
}

void MatchLink::Handle(const protocol::Message& m) {
  std::string why;
  if (const auto* keys = std::get_if<protocol::Keys>(&m)) {
    NoteLateness(*keys);
    if (!lockstep_.Receive(*keys, Furthest(), why)) {
      protocol::Bye bye{protocol::Bye::Why::NotOurProtocol, {}};
      End(why, &bye, "the other machine broke the match's rules");
    } else if (!keys->inputs.empty()) {
      lastInput_ = Real();
    }
  } else if (const auto* digest = std::get_if<protocol::Digest>(&m)) {
    // Only the steps a digest is taken at, ahead of those compared, and no
    // further ahead than the other's steps may be.
    bool due = digest->step % DigestEvery() == 0 && digest->step > comparedThrough_ &&
               digest->step <= Furthest() &&
               (theirDigests_.size() < MaxDigestsAhead || theirDigests_.contains(digest->step));
    if (!due) {
      protocol::Bye bye{protocol::Bye::Why::NotOurProtocol, {}};
      End("the other machine sent a digest of a step no match compares", &bye, "the other machine broke the match's rules");
      return;
    }
    theirDigests_[digest->step] = digest->digest;
    Compare(digest->step);
  } else if (const auto* ping = std::get_if<protocol::Ping>(&m)) {
    Send(protocol::Pong{ping->stamp});
    if (offered_) {
      peerWants_ = std::min(ping->delaySteps, MaxDelay());
      ChooseDelay();
    } else if (ping->delaySteps != 0 && ping->delaySteps != lockstep_.Delay()) {
      lockstep_.SetDelay(std::min(ping->delaySteps, MaxDelay()));
      stats_.delaySteps = lockstep_.Delay();
      ShowDelay();
    }
  } else if (const auto* pong = std::get_if<protocol::Pong>(&m)) {
    Nanos sent = pong->stamp * 1000;
    Nanos real = Real();
    if (sent <= real) {
      stats_.roundTrip = real - sent;
      roundTrips_.push_back(stats_.roundTrip);
      if (roundTrips_.size() > RoundTripsKept) roundTrips_.pop_front();
      if (offered_) ChooseDelay();
    }
  } else if (const auto* watching = std::get_if<protocol::Watching>(&m)) {
    peerWatching_ = std::min<std::uint32_t>(watching->count, Watchers::MaxWatchers);
    ShowDelay();
  } else if (const auto* said = std::get_if<protocol::Bye>(&m)) {
    peerEnded_ = said->why == protocol::Bye::Why::Ended;
    End(Said(*said), nullptr, said->why == protocol::Bye::Why::WentApart ? "the two machines went apart" : "");
  } else {
    protocol::Bye bye{protocol::Bye::Why::NotOurProtocol, {}};
    End("the other machine sent what only a greeting sends, in the middle of the match", &bye,
        "the other machine broke the protocol");
  }
}

// How late the other machine's Keys come: it sent them standing at step
// `at` by its real clock; this machine reads them standing where its own
// real clock says, the two clocks having started together. Their input is
// in time when that is less than the delay. In the first second either
// host may still be opening its window or terminal: that is the start's
// lateness, not the link's (the delay then is the greeting's round trip's),
// and counted it held the delay steps too high for the next eight seconds.
// Lateness beyond what any delay covers is a stall (of the link, or of the
// other machine): it is said, and it counts for no delay.
void MatchLink::NoteLateness(const protocol::Keys& keys) {
  Nanos sent = keys.at * MatchStep;
  Nanos standing = Standing();
  // In real time: the delay covers it at any speed.
  Nanos late = standing > sent ? static_cast<Nanos>(static_cast<double>(standing - sent) / factor_) : 0;
  if (sent < NanosPerSecond) {
    stats_.startLatest = std::max(stats_.startLatest, late);
    return;
  }
  if (late > MaxDelayReal) {
    if (late > stalledFor_ + NanosPerSecond / 10 && playing_) {
      note_ = "match: the other machine's steps came " + Seconds(late) + " late";
      ++noteVersion_;
    }
    stalledFor_ = late;
    stats_.longestLate = std::max(stats_.longestLate, late);
    return;
  }
  stalledFor_ = 0;
  stats_.latest = std::max(stats_.latest, late);
  Nanos second = Real() / NanosPerSecond;
  if (lateness_.empty() || second != latenessSecond_) {
    latenessSecond_ = second;
    lateness_.push_back(0);
    if (lateness_.size() > SecondsKept) lateness_.pop_front();
  }
  lateness_.back() = std::max(lateness_.back(), late);
}

// The delay that covers how late the Keys of the last seconds came, but
// for the one latest second: what comes late again and again (a slow link,
// one that holds a piece back now and then) is covered, one late spell is
// not, and after it the delay is what the link needs within a second or two.
unsigned MatchLink::Wanted() const {
  if (lateness_.empty()) return 0;
  std::vector<Nanos> seconds(lateness_.begin(), lateness_.end());
  std::sort(seconds.begin(), seconds.end(), std::greater<>());
  Nanos late = seconds.size() > 1 ? seconds[1] : seconds[0];
  auto steps = static_cast<Nanos>(static_cast<double>(late) * factor_ / static_cast<double>(MatchStep)) + 1;
  return static_cast<unsigned>(std::min<Nanos>(steps, MaxDelay()));
}

// The side that offered chooses for both: what its own side and the other
// want, or, before either has seen any Keys, what the round trip says.
void MatchLink::ChooseDelay() {
  unsigned delay = std::max(Wanted(), peerWants_);
  if (delay == 0 && !roundTrips_.empty()) {
    delay = DelayFor(*std::max_element(roundTrips_.begin(), roundTrips_.end()), factor_);
  }
  if (delay == 0 || delay == lockstep_.Delay()) return;
  lockstep_.SetDelay(delay);
  stats_.delaySteps = delay;
  ShowDelay();
}

// The delay in real time, beside the round trip, at any speed.
// A new speed stays in the note a while (who asked for it), the delay as it
// follows it beside.
void MatchLink::ShowDelay() {
  if (!playing_) return;
  const std::string delay = "delay " + Ms(RealOfSteps(lockstep_.Delay()));
  if (Real() < speedNoteUntil_) {
    note_ = speedNote_ + "; " + delay;
  } else {
    note_ = "match: " + delay + (stats_.roundTrip != 0 ? ", round trip " + Ms(stats_.roundTrip) : std::string());
  }
  if (std::size_t watching = watchers_ ? watchers_->Count() : peerWatching_; watching != 0) {
    note_ += ", " + std::to_string(watching) + " watching";
  }
  ++noteVersion_;
}

void MatchLink::ShowSpeed(bool mine) {
  if (!playing_) return;
  common::Speed speed{factor_, false};
  speedNote_ = "match: speed " + speed.Label() + ", asked for " + (mine ? "here" : "by the other player");
  speedNoteUntil_ = Real() + SpeedNoteTime;
  note_ = speedNote_;
  ++noteVersion_;
}

void MatchLink::Digest(std::uint64_t step, std::uint64_t digest) {
  if (!playing_) return;
  myDigests_[step] = digest;
  Send(protocol::Digest{step, digest});
  Compare(step);
}

void MatchLink::Compare(std::uint64_t step) {
  auto mine = myDigests_.find(step);
  auto theirs = theirDigests_.find(step);
  if (mine == myDigests_.end() || theirs == theirDigests_.end()) return;
  bool same = mine->second == theirs->second;
  myDigests_.erase(myDigests_.begin(), std::next(mine));
  theirDigests_.erase(theirDigests_.begin(), std::next(theirs));
  comparedThrough_ = step;
  ++stats_.digestsCompared;
  if (same) return;
  std::string why = "the two machines went apart at " + Seconds(step * MatchStep) + " (their states differ)";
  protocol::Bye bye{protocol::Bye::Why::WentApart, why};
  End(why, &bye, "went apart at " + Seconds(step * MatchStep));
}

std::string MatchLink::Note(unsigned& version) const {
  version = noteVersion_;
  return note_;
}

std::vector<std::string> MatchLink::Report() const {
  std::vector<std::string> lines;
  lines.push_back("match: delay " + Ms(RealOfSteps(stats_.delaySteps)) + ", round trip " + Ms(stats_.roundTrip) +
                  ", longest wait for the other machine " + Ms(stats_.longestStall) + " (" + Ms(stats_.startStall) +
                  " at the start), the other machine's steps up to " + Ms(stats_.latest) + " late (" +
                  Ms(stats_.startLatest) + " at the start" +
                  (stats_.longestLate != 0 ? ", " + Seconds(stats_.longestLate) + " in a stall" : std::string()) + "), " +
                  std::to_string(stats_.bytesSent) + " bytes sent, " + std::to_string(stats_.bytesReceived) +
                  " received, " + std::to_string(stats_.digestsCompared) + " digests compared");
  if (!ended_.empty()) lines.push_back("the match ended: " + ended_);
  return lines;
}

void MatchLink::End(const std::string& why, const protocol::Bye* tell, const std::string& brief) {
  if (!playing_) return;
  if (tell != nullptr) Send(*tell);
  playing_ = false;
  ended_ = why;
  lockstep_.PeerGone();
  ShowEnd(why, brief);
  // The other's program ended by itself: this one ends at the same step,
  // within the steps it is behind, and the link closes then.
  if (peerEnded_) {
    closeAtFinish_ = true;
  } else {
    transport_->Close();
  }
  door_.reset();
}

// The note says why the match ended and where its record is, within the 80
// columns of a terminal's line (the host puts a space either side): the
// shorter why, and the record's place shortened, where the whole does not fit.
void MatchLink::ShowEnd(const std::string& why, const std::string& brief) {
  constexpr std::size_t Width = 78;
  const std::string shorter = brief.empty() ? why : brief;
  const std::string name = records_.substr(records_.rfind('/') + 1);
  std::vector<std::string> notes;
  if (!records_.empty()) {
    notes = {why + "; record: " + records_, shorter + "; record: " + records_, shorter + "; record: " + name};
  }
  notes.push_back(why);
  notes.push_back(shorter);
  note_ = "match over: " + notes.back();
  for (const std::string& n : notes) {
    if (n.size() + 12 <= Width) {
      note_ = "match over: " + n;
      break;
    }
  }
  if (note_.size() > Width) note_ = note_.substr(0, Width - 3) + "...";
  ++noteVersion_;
}

std::uint32_t MatchLink::SpeedMilli() const { return static_cast<std::uint32_t>(std::lround(factor_ * 1000)); }

void MatchLink::Progress(Nanos through) {
  progress_ = std::max(progress_, through);
  if (watchers_) watchers_->Through(progress_, SpeedMilli());
}

void MatchLink::Finish(bool byItself, const std::string& said) {
  if (watchers_) {
    watchers_->Pump();
    watchers_->End(AsWatcherHears(said));
  }
  if (!playing_) {
    // The other's program ended by itself first, at the step this one's did
    // (the other machine, ahead, read the last key sooner): how it ended is
    // known only now ("you ended gyfedit"), and the note and the link's end
    // (what a page shows) say that rather than only that it ended there.
    if (peerEnded_ && byItself) {
      ended_ = said;
      ShowEnd(said, said);
    }
    if (closeAtFinish_) {
      closeAtFinish_ = false;
      transport_->Close();
    }
    return;
  }
  Send(protocol::Bye{byItself ? protocol::Bye::Why::Ended : protocol::Bye::Why::Left, {}});
  playing_ = false;
  ended_ = said;
  ShowEnd(said, said);
  transport_->Close();
  door_.reset();
}

}  // namespace pc::session
