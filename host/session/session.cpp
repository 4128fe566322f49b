#include "host/session/session.h"

#include <algorithm>

#include "host/common/machine_speed.h"
#include "host/session/match.h"
#include "host/session/match_link.h"
#include "host/session/state_digest.h"
#include "platform/machine.h"

namespace pc::session {

Session::Session(const MachineConfig& config, const std::string& record, std::unique_ptr<Match> match,
                 Clock::time_point origin)
    : origin_(origin), program_(config.programName), match_(std::move(match)) {
  if (record.empty()) return;
  RecordHeader header{config.programName, std::string(ProgramsVersion()), config.args, match_ != nullptr,
                      config.consoleInput};
  try {
    writer_ = std::make_unique<RecordWriter>(record, header);
  } catch (const RecordError& e) {
    recordError_ = e.what();
  }
}

Session::~Session() = default;

// While the match plays, its speed; once it is over, the host's own again.
bool Session::FixedSpeed() const { return match_ != nullptr && match_->Playing(); }

double Session::FixedFactor() const { return match_ ? match_->Factor() : 1; }

bool Session::AskSpeed(double factor) {
  if (!FixedSpeed()) return false;
  match_->ScheduleSpeed(Wall(), MatchSpeedMilli(common::Speed{factor, false}));
  match_->Pump(now_);
  return true;
}

// A speed both machines took with this step's input comes into force at
// the step's moment, on the host's clock and in the match's pacing alike.
void Session::TakeSpeeds(std::vector<protocol::StepInput>& due, Nanos at) {
  std::erase_if(due, [&](const protocol::StepInput& s) {
    if (s.speedMilli == 0) return false;
    match_->SpeedAt(s.speedMilli, at, s.mine);
    if (clock_ != nullptr) clock_->SetSpeedAt(common::Speed{match_->Factor(), false}, at);
    return true;
  });
}

const std::string& Session::RecordPath() const {
  static const std::string none;
  return writer_ ? writer_->Path() : none;
}

Nanos Session::Wall() const { return wall_ ? std::max(now_, wall_()) : now_; }

Nanos Session::KeysDue() const { return match_ && match_->Playing() ? Wall() : now_; }

void Session::BeginWait(Nanos until, bool forInput) {
  inWait_ = true;
  forInput_ = forInput;
  delivered_ = false;
  waitFrom_ = now_;
  waitUntil_ = std::max(until, now_);
  groupOpen_ = false;
  ShowRest();
  for (const protocol::StepInput& in : pending_) Local(in.input, in.pasted);
  pending_.clear();
}

void Session::EndWait() {
  // A wait for input with an end of its own ends there, however early the
  // host came back: the program looks at the clock only after it.
  if (forInput_ && !delivered_ && waitUntil_ != NoDeadline && now_ < waitUntil_) Advance(waitUntil_);
  inWait_ = false;
  groupOpen_ = false;
  ShowRest();
  FlushRecord();
  if (match_) match_->Progress(now_);
}

bool Session::Advance(Nanos wall) {
  if (!inWait_) return false;
  if (delivered_) return true;
  if (wall == NoDeadline) wall = Wall();
  Nanos target = std::min(wall, waitUntil_);
  if (match_ && Stepping()) {
    const Nanos step = match_->StepLength();
    match_->Pump(now_);
    // What an earlier wait left waiting (the next of the waits a step's
    // input went in with) goes in a moment after this one began, as a
    // replay hands it over; at a step's first moment the step goes first.
    const Nanos early = waitFrom_ + 1;
    if (!held_.empty() && now_ == waitFrom_ && early <= waitUntil_ && early % step != 0 && CanRelease()) {
      MoveTo(early);
      Release();
      ShowRest();
      delivered_ = true;
      return true;
    }
    // The steps the match has closed go by without reading the link at
    // each (a match back from its rest passes a second's steps at once);
    // it is read where a step is missing, and once the steps are passed.
    bool passed = false;
    for (;;) {
      Nanos boundary = (now_ / step + 1) * step;
      if (boundary > target) break;
      std::uint64_t index = boundary / step;
      if (passed && !match_->Have(index)) match_->Pump(now_);
      if (!match_->Have(index)) {
        // The clock waits for the other machine only once the program
        // would see it: at the wait's end or at scheduled input. Before,
        // the host sleeps (at rest, while the program waits for input with
        // no end and none is scheduled, the machines close their steps
        // only once a second, for the digest; input ends the rest, and the
        // clock catches up with the real one).
        if (target < NeededBy()) return false;
        match_->WaitFor(index);
      }
      MoveTo(boundary);
      if (index % match_->DigestEvery() == 0) match_->Digest(index, StateDigest(now_));
      std::vector<protocol::StepInput> due = match_->Take(index);
      TakeSpeeds(due, now_);
      held_.insert(held_.end(), due.begin(), due.end());
      bool went = Release();
      ShowRest();
      passed = true;
      if (went) {
        match_->Pump(now_);
        delivered_ = true;
        return true;
      }
      if (!Stepping()) break;
    }
    if (passed) match_->Pump(now_);
  }
  MoveTo(std::max(now_, target));
  return false;
}

bool Session::Local(const common::MachineInput& input, bool pasted) {
  if (!inWait_) {
    pending_.push_back({0, input, pasted});
    return false;
  }
  const bool first = !groupOpen_;
  groupOpen_ = true;
  if (match_ && match_->Playing()) {
    // By the real clock: a host at rest may stand far behind it.
    match_->Schedule(Wall(), input, pasted, first);
    match_->Pump(now_);
    return false;
  }
  if (!held_.empty()) {  // behind what the match left waiting
    held_.push_back({0, input, pasted, first, true});
    return false;
  }
  // In after the wait began: a replay hands it over in this same wait.
  if (now_ == waitFrom_) MoveTo(std::min(waitFrom_ + 1, waitUntil_));
  Put(input);
  delivered_ = true;
  return true;
}

// What one wait of a machine took in goes in in one wait here, on both
// machines alike: a click's press and release that came in two of its
// host's hand-overs are two waits, as they are alone. Keys of a paste go
// into the keyboard buffer only while it has room, on both machines alike
// (their buffers are alike at every step), and what came after one waits
// behind it: a paste longer than the buffer arrives whole, as on a local
// host.
bool Session::Release() {
  bool any = false;
  while (!held_.empty() && !(any && held_.front().first) && CanRelease()) {
    lastInput_ = held_.front().mine ? Whose::Mine : Whose::Theirs;
    Put(held_.front().input);
    held_.pop_front();
    any = true;
  }
  return any;
}

bool Session::CanRelease() const {
  return !held_.empty() && !(held_.front().pasted && TheMachine().keyboard().Size() >= Keyboard::Capacity);
}

bool Session::Stepping() const { return match_->Stepping() || !held_.empty(); }

// The match rests only while nothing waits to go in.
void Session::ShowRest() {
  if (match_) match_->SetEndlessWait(inWait_ && waitUntil_ == NoDeadline && held_.empty());
}

std::size_t Session::PasteRoom(std::size_t bufferRoom) const {
  if (!match_ || !match_->Playing()) return held_.empty() ? bufferRoom : 0;
  // No more than the buffer holds on their way at once: each waits for
  // room on both machines, and a Keys message stays small.
  std::size_t ahead = match_->PastedAhead() + held_.size();
  return ahead >= Keyboard::Capacity ? 0 : Keyboard::Capacity - ahead;
}

// The moment the program would see the steps before it: the wait's end,
// the first input scheduled, or now for input waiting to go in.
Nanos Session::NeededBy() const {
  if (!held_.empty()) return now_;
  std::uint64_t first = match_->FirstScheduled();
  Nanos input = first > NoDeadline / match_->StepLength() ? NoDeadline : static_cast<Nanos>(first) * match_->StepLength();
  return std::min(waitUntil_, input);
}

Nanos Session::NextDue() const {
  // The host asks before it sleeps: what it hands over after is another
  // wait's.
  groupOpen_ = false;
  if (!pending_.empty()) return now_;
  if (match_ && Stepping()) {
    if (Listening() && match_->Resting()) return match_->NextDue();
    // The next step by the real clock: machine time may stand behind it,
    // waiting for the other machine or at rest.
    const Nanos step = match_->StepLength();
    return (Wall() / step + 1) * step;
  }
  return NoDeadline;
}

int Session::WakeDescriptor() {
  int fd = match_ && !delivered_ ? match_->Descriptor() : -1;
  watched_ = fd >= 0;
  return fd;
}

std::string Session::Note(unsigned& version) const {
  if (match_) return match_->Note(version);
  version = noteVersion_;
  return note_;
}

void Session::Finish(Nanos now, StopRun::Why why) {
  if (finished_) return;
  finished_ = true;
  now_ = std::max(now_, now);
  // Ended from outside (the window closed, a signal): the screen was there
  // to see until the real moment it ended.
  if (why == StopRun::Why::HostClosed || why == StopRun::Why::Signal) now_ = std::max(now_, Wall());
  Write(RecordEvent::EndAt(now_, why));
  FlushRecord();
  if (folder_) folderKept_ = folder_->Tidy();
  if (!match_) return;
  // The program ended by itself, on both machines at this step (the last
  // key that went in ended it), or this player left.
  if (why == StopRun::Why::Halt || why == StopRun::Why::RuntimeError) {
    const char* whose = lastInput_ == Whose::Mine ? "you ended " : lastInput_ == Whose::Theirs ? "the other player ended " : "";
    match_->Finish(true, whose + program_ + (lastInput_ == Whose::None ? " ended" : ""));
  } else {
    match_->Finish(false, "you left");
  }
}

std::vector<std::string> Session::Report() const {
  std::vector<std::string> lines;
  if (match_) lines = match_->Report();
  if (!recordError_.empty()) lines.push_back("no record: " + recordError_);
  if (match_ && writer_) lines.push_back("the record of this match: " + writer_->Path());
  if (folderKept_) lines.push_back("what " + program_ + " saved in the match is in the folder " + folder_->Path());
  return lines;
}

void Session::MoveTo(Nanos t) {
  if (t <= now_) return;
  // Marks say how far the run went, for a record cut off by a crash. While
  // no input comes they space out, each twice as far from the last input
  // as the one before (1 s after it, 2 s, 4 s, ...): a quiet run costs a
  // few bytes however long it runs, at any speed. Machine moments only, so
  // both machines of a match write the same.
  while (nextMark_ <= t) {
    Write(RecordEvent::MarkAt(nextMark_));
    const Nanos gap = nextMark_ - quietFrom_;
    nextMark_ = gap < NoDeadline - nextMark_ ? nextMark_ + gap : NoDeadline;
  }
  now_ = t;
}

void Session::Put(const common::MachineInput& input) {
  common::Deliver(input);
  Write(RecordEvent::In(now_, input));
  quietFrom_ = now_;
  nextMark_ = now_ + NanosPerSecond;
}

void Session::Write(const RecordEvent& e) {
  if (!writer_) return;
  writer_->Add(e);
  unflushed_ = true;
}

void Session::FlushRecord() {
  if (!writer_ || !unflushed_) return;
  unflushed_ = false;
  if (!writer_->Flush()) recordError_ = "writing " + writer_->Path() + " failed; the record stops there";
}

}  // namespace pc::session
